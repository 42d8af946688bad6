// How one screen replaces the vehicle list and how it brings the list back.
#pragma once

#include "platform/platform.h"

#include <initializer_list>

// Sizes a dialog to the full screen and lowers the input panel.
void InitFullScreenDialog(HWND dialog);

// Every screen's way from the vehicle list: the bar buttons the next screen
// does not allow are disabled, and the list is destroyed when it is shown.
void LeaveVehicleList(std::initializer_list<int> barButtons);

// Destroys the vehicle list when it is shown.
void DestroyVehicleList();

// How the screen that ends goes.
enum class ScreenEnd {
    Destroy,      // a modeless screen, destroyed at once
    EndModal,     // a modal screen: its loop ends with the result given
    AlreadyGone,  // nothing left to close (a log's screens close themselves)
};

// Every screen's way back to the vehicle list: the screen goes, the list is
// made again, owned by the main window, and the bar buttons the screen
// disabled are enabled again.
void ReturnToVehicleList(HWND screen, ScreenEnd end, std::initializer_list<int> barButtons, INT_PTR result = IDOK);

const DialogTemplate& TemplateOf(int id);
