// How one screen replaces the vehicle list and how it brings the list back.
#pragma once

#include "platform.h"

#include <initializer_list>

// Sizes a dialog to the full screen and lowers the input panel.
void InitFullScreenDialog(HWND dialog);

// Destroys the vehicle list when it is shown.
void DestroyVehicleList();

// Creates the vehicle list again, owned by the main window.
void CreateVehicleListAgain();

// Creates the vehicle list again, then enables the bar buttons given.
void ReturnToVehicleList(std::initializer_list<int> barButtons);

const DialogTemplate& TemplateOf(int id);
