// The main window: the banner on green behind every screen, the menu bar, and
// the commands of the bar and of the "New" menu.
#pragma once

#include "platform/platform.h"

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the main window's class under the given name.
bool RegisterMainWindowClass(HINSTANCE instance, const std::u16string& className);
