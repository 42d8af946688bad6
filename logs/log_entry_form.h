#pragma once

#include "log_kind.h"
#include "log_screens.h"

template <LogKind Kind>
INT_PTR LogEntryFormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the kind's form as a modal screen, adding or editing as the kind's
// EntryMode says; returns what replaces it.
NextScreen RunLogEntryForm(LogKind kind);
