#pragma once

#include "logs/log_kind.h"
#include "logs/log_screens.h"

// The kind's list screen's dialog procedure.
DLGPROC LogListScreenProc(LogKind kind);

// Runs the kind's list as a modal screen; returns what replaces it.
NextScreen RunLogListScreen(LogKind kind);
