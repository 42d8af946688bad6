#!/usr/bin/env bash
# vantorel --due on a store the profile form made: an expiry whose picker
# was left as the form set it raises no reminder, not even on its day; one
# picked does. The Bus's two expiries differ, which the rule for stores
# without expiry flags would take for both picked: its insurance, left
# untouched, must stay silent all the same.
# Usage: due_form.sh VANTOREL VANTOREL_SCENARIO SCENARIO
set -u
exe=$1
runner=$2
scenario=$3
# shellcheck source=tests/process/lib.sh
source "$(dirname "$0")/lib.sh"
private_environment

# The scenario's own process keeps its store in the folder it is given.
case="the form's saves"
play_scenario "$runner" "$scenario"

due_cases "$tmp/store/store.db" <<'CASES'
the day they were made: the picked date alone|2025-12-20||0|2025-12-24 + Bus  B 2 + Registration expires + in 4 days
the picked date on its day|2025-12-24|--days 0|0|2025-12-24 + Bus  B 2 + Registration expires + today
a year on, the untouched ones never come due|2026-12-20|--days 0|0|2025-12-24 + Bus  B 2 + Registration expires + 361 days overdue
CASES

finish "due on the form's store"
