#pragma once

#include "logs/log_kind.h"
#include "logs/log_screens.h"

// The kind's entry form's dialog procedure.
DLGPROC LogEntryFormProc(LogKind kind);

// Runs the kind's form as a modal screen, adding or editing as the kind's
// EntryMode says; returns what replaces it.
NextScreen RunLogEntryForm(LogKind kind);
