#pragma once

#include "platform/platform.h"

INT_PTR KeyDatesFormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Replaces the vehicle list with VehicleRef's key dates until Save or Cancel.
void OpenKeyDatesForm();
