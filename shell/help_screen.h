#pragma once

#include "platform.h"

INT_PTR HelpScreenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Replaces the vehicle list with the Help screen until its Ok.
void OpenHelpScreen();
