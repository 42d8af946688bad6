// Opening a vehicle's log, and how its list and its form replace each other.
#pragma once

#include "shell/app_state.h"
#include "logs/log_kind.h"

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

// A log screen's handler: the shared mechanism, given the kind it runs.
using LogScreenHandler = INT_PTR (*)(const LogKindDescriptor& log, HWND, UINT, WPARAM, LPARAM);

template <LogScreenHandler Handle, LogKind Kind>
INT_PTR KindProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Handle(DescriptorOf(Kind), dialog, message, wParam, lParam);
}

// A dialog procedure knows its screen only by its messages, so each kind has
// a procedure of its own over the one handler.
template <LogScreenHandler Handle>
DLGPROC ProcedureOf(LogKind kind)
{
    static constexpr DLGPROC kProcedures[kLogKindCount] = {
        KindProcedure<Handle, LogKind::Fuel>,        KindProcedure<Handle, LogKind::Repair>,
        KindProcedure<Handle, LogKind::Maintenance>, KindProcedure<Handle, LogKind::OtherExpenses>,
        KindProcedure<Handle, LogKind::Trip>,
    };
    return kProcedures[static_cast<int>(kind)];
}
