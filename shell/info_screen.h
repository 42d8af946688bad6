// The About and Help screens work alike: a modal full-screen page whose Ok
// button brings the vehicle list back.
#pragma once

#include "platform/platform.h"

// Disables the bar, destroys the vehicle list and runs the modal screen.
void RunInfoScreen(int templateId, DLGPROC procedure);

// The whole dialog procedure of such a screen, given its Ok button.
INT_PTR HandleInfoScreenMessage(HWND dialog, UINT message, WPARAM wParam, int okId);
