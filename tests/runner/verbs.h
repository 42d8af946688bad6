// The scenario language: every verb, what it takes and what it does.
#pragma once

#include "tests/runner/engine.h"
#include "tests/runner/scenario.h"

#include <span>

namespace scenario {

std::span<const Verb> Verbs();

// Before start (setup.cpp).
PhaseResult RunClock(Context& context, const Step& step);
PhaseResult RunRestore(Context& context, const Step& step);
PhaseResult RunStart(Context& context, const Step& step);
PhaseResult RunFailWrites(Context& context, const Step& step);
PhaseResult RunHealWrites(Context& context, const Step& step);

// Actions (actions.cpp).
PhaseResult RunPress(Context& context, const Step& step);
PhaseResult RunBar(Context& context, const Step& step);
PhaseResult RunNew(Context& context, const Step& step);
PhaseResult RunType(Context& context, const Step& step);
PhaseResult RunSelect(Context& context, const Step& step);
PhaseResult RunPick(Context& context, const Step& step);
PhaseResult RunTap(Context& context, const Step& step);
PhaseResult RunChoose(Context& context, const Step& step);
PhaseResult RunDismiss(Context& context, const Step& step);
PhaseResult RunAnswer(Context& context, const Step& step);
PhaseResult RunKey(Context& context, const Step& step);
PhaseResult RunTabRound(Context& context, const Step& step);
PhaseResult RunShot(Context& context, const Step& step);
// The desktop's bar and dialogs around the device screen: an item of one of
// the bar's menus by their titles, a menu opened and left open, a dialog's button by its text, text typed
// into the dialog's focused edit, and a picture of the whole window.
PhaseResult RunDesktopMenu(Context& context, const Step& step);
PhaseResult RunDesktopOpen(Context& context, const Step& step);
PhaseResult RunDesktopPress(Context& context, const Step& step);
PhaseResult RunDesktopType(Context& context, const Step& step);
PhaseResult RunDesktopSelect(Context& context, const Step& step);
// Clicks row N (from 0) of the open dialog's table.
PhaseResult RunDesktopRow(Context& context, const Step& step);
PhaseResult RunWindowShot(Context& context, const Step& step);

// Checks of the screen (checks.cpp).
PhaseResult CheckScreen(Context& context, const Step& step);
// The open desktop dialog shows a text holding this one (labels, buttons,
// table cells, edits); the desktop bar's item is enabled or disabled.
PhaseResult CheckDesktopText(Context& context, const Step& step);
PhaseResult CheckDesktopNoDialog(Context& context, const Step& step);
// The open dialog's table has N rows.
PhaseResult CheckDesktopRows(Context& context, const Step& step);
PhaseResult CheckDesktopEnabled(Context& context, const Step& step);
PhaseResult CheckDesktopDisabled(Context& context, const Step& step);
PhaseResult CheckText(Context& context, const Step& step);
PhaseResult CheckVisible(Context& context, const Step& step);
PhaseResult CheckHidden(Context& context, const Step& step);
PhaseResult CheckEnabled(Context& context, const Step& step);
PhaseResult CheckDisabled(Context& context, const Step& step);
PhaseResult CheckChecked(Context& context, const Step& step);
PhaseResult CheckUnchecked(Context& context, const Step& step);
PhaseResult CheckFocus(Context& context, const Step& step);
PhaseResult CheckItems(Context& context, const Step& step);
PhaseResult CheckBarEnabled(Context& context, const Step& step);
PhaseResult CheckBarDisabled(Context& context, const Step& step);
PhaseResult CheckTooltip(Context& context, const Step& step);
PhaseResult CheckMessageStarting(Context& context, const Step& step);
PhaseResult CheckRows(Context& context, const Step& step);
PhaseResult CheckRow(Context& context, const Step& step);
PhaseResult CheckColumns(Context& context, const Step& step);
PhaseResult CheckMenu(Context& context, const Step& step);
PhaseResult CheckNoMenu(Context& context, const Step& step);
PhaseResult CheckQuestion(Context& context, const Step& step);
PhaseResult CheckMessage(Context& context, const Step& step);
PhaseResult CheckNoMessage(Context& context, const Step& step);
PhaseResult CheckSipDown(Context& context, const Step& step);
PhaseResult CheckSipUp(Context& context, const Step& step);
PhaseResult CheckEnded(Context& context, const Step& step);

// Checks of the store (store_steps.cpp).
PhaseResult CheckRecords(Context& context, const Step& step);
PhaseResult CheckRecord(Context& context, const Step& step);
PhaseResult CheckProp(Context& context, const Step& step);

}  // namespace scenario
