#pragma once

#include "log_kind.h"
#include "log_screens.h"

// One procedure per kind, all running the same mechanism.
template <LogKind Kind>
INT_PTR LogListScreenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the kind's list as a modal screen; returns what replaces it.
NextScreen RunLogListScreen(LogKind kind);
