#pragma once

#include "platform/platform.h"

INT_PTR VehicleProfileFormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Adds a vehicle or edits VehicleRef's, as the profile's EntryMode says;
// modeless, owned by the main window.
HWND CreateVehicleProfileForm(HWND owner);
