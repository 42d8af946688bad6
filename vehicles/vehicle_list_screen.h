#pragma once

#include "platform/platform.h"

INT_PTR VehicleListScreenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The home screen, modeless, owned by the main window.
HWND CreateVehicleListScreen(HWND owner);
