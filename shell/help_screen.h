#pragma once

#include "platform/platform.h"

INT_PTR HelpScreenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Replaces the vehicle list with the Help screen until its Ok.
void OpenHelpScreen();
