#pragma once

#include "platform/platform.h"

INT_PTR AboutScreenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Replaces the vehicle list with the About screen until its Ok.
void OpenAboutScreen();
