// Opening a vehicle's log, and how its list and its form replace each other.
#pragma once

#include "app_state.h"

// Opens the kind's log for VehicleRef: its list when the vehicle has entries
// of the kind, else an empty form. Returns once the user has left the log,
// with the vehicle list shown again.
void OpenLog(LogKind kind);

// What a log screen hands over to when it closes: its dialog result.
enum class NextScreen : INT_PTR { List = 1, Form, VehicleList };

// Runs one of the log's screens as a modal dialog owned by the main window and
// gives the screen that replaces it; a screen closed any other way leads back
// to the vehicle list.
NextScreen RunLogScreen(int templateId, DLGPROC procedure);
