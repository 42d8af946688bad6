#!/usr/bin/env bash
# The whole story of a reminder: said once in the desktop's dialog, told
# before it is due, and moved on by the oil change saved in the maintenance
# form at the next --due, which writes it back.
# Usage: oil_change_story.sh VANTOREL VANTOREL_SCENARIO SCENARIO
set -u
exe=$1
runner=$2
scenario=$3
# shellcheck source=tests/process/lib.sh
source "$(dirname "$0")/lib.sh"
private_environment
export VANTOREL_TODAY=2003-06-02 LC_ALL=C.UTF-8

case="said once, told, logged"
play_scenario "$runner" "$scenario"

# Moved on to 2003-06-01 at 15800: 23800 km or 2004-06-01. The two readings
# (15000 on 2003-05-20, 15800) are 12 days apart: no projection.
due_cases "$tmp/store/store.db" <<'CASES'
moved on: no longer due within 30 days|2003-06-02|--days 30|1|
due a year from the oil change|2003-06-02|--days 365|0|2004-06-01 + Honda  ABC 123 + Oil change at 23800 km or 2004-06-01, whichever first + in 365 days
CASES

case="written back by the first --due"
"$exe" --dump --store "$tmp/store/store.db" >"$tmp/dump" 2>"$tmp/err" || fail "dump"
grep -qF '[5,"filetime","2003-06-01T00:00:00.0000000"],[6,"i4",15800],[7,"text","Maintenance 7001"]' "$tmp/dump" ||
  fail "the reminder is not moved on in the store"

finish "the oil change story"
