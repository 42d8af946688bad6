#!/usr/bin/env bash
# The whole story of a reminder: said once in the desktop's dialog, told
# before it is due, and moved on by the oil change saved in the maintenance
# form at the next --due, which writes it back.
# Usage: oil_change_story.sh VANTOREL VANTOREL_SCENARIO SCENARIO
set -u
exe=$1
runner=$2
scenario=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config"
mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR" "$tmp/store"
unset VANTOREL_STORE DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export VANTOREL_TODAY=2003-06-02 LC_ALL=C.UTF-8

failures=0
fail() {
  echo "FAIL ($case): $*"
  echo "  stdout: $(head -c 600 "$tmp/out")"
  echo "  stderr: $(head -c 600 "$tmp/err")"
  failures=$((failures + 1))
}

case="said once, told, logged"
QT_QPA_PLATFORM=offscreen timeout 120 "$runner" --run-one "$scenario" --store-dir "$tmp/store" >"$tmp/out" 2>"$tmp/err"
grep -qx "#result pass" "$tmp/out" || { fail "the scenario did not pass"; exit 1; }

# Moved on to 2003-06-01 at 15800: 23800 km or 2004-06-01. The two readings
# (15000 on 2003-05-20, 15800) are 12 days apart: no projection.
while IFS='|' read -r name args code lines; do
  case=$name
  # shellcheck disable=SC2086  # the arguments are split on purpose
  timeout 30 "$exe" --due $args --store "$tmp/store/store.db" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  [ "$rc" -eq "$code" ] || fail "exit code $rc, expected $code"
  shown=$(sed 's/\t/ + /g' "$tmp/out" | paste -sd ';')
  [ "$shown" = "$lines" ] || fail "expected: $lines"
  [ -s "$tmp/err" ] && fail "something on standard error"
done <<'CASES'
moved on: no longer due within 30 days|--days 30|1|
due a year from the oil change|--days 365|0|2004-06-01 + Honda  ABC 123 + Oil change at 23800 km or 2004-06-01, whichever first + in 365 days
CASES

case="written back by the first --due"
"$exe" --dump --store "$tmp/store/store.db" >"$tmp/dump" 2>"$tmp/err" || fail "dump"
grep -qF '[5,"filetime","2003-06-01T00:00:00.0000000"],[6,"i4",15800],[7,"text","Maintenance 7001"]' "$tmp/dump" ||
  fail "the reminder is not moved on in the store"

[ "$failures" -eq 0 ] || exit 1
echo "the oil change story: all cases pass"
