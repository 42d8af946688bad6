#!/usr/bin/env bash
# vantorel --report started from the desktop, with no terminal to read its
# standard error: a failure shows in a box captioned "Vantorel" on the
# display, and is on standard error too; the box's OK ends it with 1. With
# the same display but a terminal, nothing is shown and the report is made.
# Usage: report_desktop.sh VANTOREL FIXTURE. Skips (77) without xvfb-run or
# xdotool.
set -u
exe=$1
fixture=$2
source "$(dirname "$0")/desktop_lib.sh"

if [ "${3-}" != "--inside" ]; then
  require_desktop_tools
  exec timeout 120 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$exe" "$fixture" --inside
fi

private_session

failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

find_box() { box=$(xdotool search --onlyvisible --pid "$1" --name '^Vantorel$' 2>/dev/null | head -n 1); [ -n "$box" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }

case="a failure without a terminal"
"$exe" --report --store "$tmp/missing.db" --out "$tmp/report.html" >"$tmp/out" 2>"$tmp/err" </dev/null &
pid=$!
if poll 200 find_box "$pid"; then
  # No window manager runs: the box is given the focus directly.
  xdotool windowfocus --sync "$box" key Return
  poll 100 gone "$pid" || fail "OK did not end it"
  wait "$pid"
  code=$?
  [ "$code" -eq 1 ] || fail "exit code $code, expected 1"
else
  fail "no box captioned Vantorel"
fi
grep -qF "there is no store \"$tmp/missing.db\"" "$tmp/err" || fail "not on standard error: $(cat "$tmp/err")"

case="a report with a terminal in sight"
"$exe" --restore "$fixture" --store "$tmp/store.db"
# script gives the program a terminal for its standard error.
if command -v script >/dev/null; then
  timeout 60 script -qec "'$exe' --report --store '$tmp/store.db' --out '$tmp/report.html'" /dev/null >"$tmp/out" 2>&1
  code=$?
  [ "$code" -eq 0 ] || fail "exit code $code: $(cat "$tmp/out")"
  [ -s "$tmp/report.html" ] || fail "no report"
fi

[ "$failures" -eq 0 ] && echo "report on the desktop: all cases passed"
exit $((failures > 0))
