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

if [ "${3-}" != "--inside" ]; then
  for tool in xvfb-run xauth xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
  done
  exec timeout 120 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$exe" "$fixture" --inside
fi

tmp=$(mktemp -d)
finish() {
  local pid
  for pid in $(jobs -p); do kill -9 "$pid" 2>/dev/null; done
  rm -rf "$tmp"
}
trap finish EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR"
unset VANTOREL_STORE WAYLAND_DISPLAY QT_QPA_PLATFORM

failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

poll() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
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
grep -q "there is no store at $tmp/missing.db" "$tmp/err" || fail "not on standard error: $(cat "$tmp/err")"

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
