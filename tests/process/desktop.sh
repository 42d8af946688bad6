#!/usr/bin/env bash
# The real program on a desktop, under a virtual X server: it starts on a
# store and shows its window; a second start on the same store ends with 0
# and leaves the first running; Exit on the bar ends the first with 0; a copy
# killed outright does not stop the next start; two stores run side by side.
# Usage: desktop.sh VANTOREL. Skips (exit code 77) without xvfb-run or xdotool.
set -u
exe=$1
source "$(dirname "$0")/desktop_lib.sh"

if [ "${2-}" != "--inside" ]; then
  require_desktop_tools
  exec timeout 150 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$exe" --inside
fi

# ---- Under the virtual X server --------------------------------------------

private_session

# At zoom 1 the device screen is 240 by 320, below the desktop's 20-pixel
# menu bar, with the 26-pixel menu bar at its bottom; the bar holds, from its
# left edge (1 pixel in), "New" and then the 24-pixel buttons New Vehicle,
# Help, About and Exit. "New" is 28 pixels wide in the dialog font, which
# puts Exit at 101 to 125; x 113 stays on Exit for any width of "New" from 17
# to 40.
exit_x=113
exit_y=327

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# poll TRIES COMMAND...: runs COMMAND every tenth of a second until it
# succeeds, at most TRIES times.
alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! alive "$1"; }

# start NAME STORE: starts a copy in the background; its pid in $started.
start() {
  "$exe" --store "$2" --zoom 1 >"$tmp/$1.log" 2>&1 &
  started=$!
}

# find_window PID: the id of the copy's visible window, in $found.
find_window() {
  found=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1)
  [ -n "$found" ]
}

# ended PID: waits up to 20 s for the copy to end; its exit code in $code.
ended() {
  code=""
  poll 200 gone "$1" || return 1
  wait "$1"
  code=$?
}

# click_exit WINDOW: clicks the Exit button of the copy's menu bar.
click_exit() {
  xdotool mousemove --window "$1" "$exit_x" "$exit_y" click 1
}

# place WINDOW X: moves the window so that copies do not cover each other.
place() {
  xdotool windowmove "$1" "$2" 0
  placed() { [ "$(xdotool getwindowgeometry "$1" | sed -n 's/ *Position: \([0-9]*\),.*/\1/p')" = "$2" ]; }
  poll 50 placed "$1" "$2"
}

# expect_window NAME PID: the copy shows its window within 20 s; its id in
# $found.
expect_window() {
  poll 200 find_window "$2" && return 0
  fail "$1 showed no window$(gone "$2" && echo " (it ended)"): $(cat "$tmp/$1.log")"
  return 1
}

# exit_copy NAME PID WINDOW: Exit on the bar ends the copy with code 0. On a
# busy machine a window can be shown before it takes clicks, so the click is
# made again while the copy runs on.
exit_copy() {
  local tries
  for ((tries = 0; tries < 10; tries++)); do
    click_exit "$3"
    poll 20 gone "$2" && break
  done
  if ! ended "$2"; then
    fail "$1 still runs after a click on Exit"
    kill -9 "$2"
    return
  fi
  [ "$code" -eq 0 ] || fail "$1 ended with $code after Exit: $(cat "$tmp/$1.log")"
}

# A first copy shows its window.
start first "$tmp/cars.db"
first=$started
expect_window first "$first" || exit 1
first_window=$found

# A second start on the same store ends with 0 and the first runs on.
start second "$tmp/cars.db"
second=$started
if ended "$second"; then
  [ "$code" -eq 0 ] || fail "the second copy ended with $code: $(cat "$tmp/second.log")"
else
  fail "the second copy did not end on its own"
fi
alive "$first" || fail "the first copy ended when the second started"
xdotool search --onlyvisible --pid "$first" >/dev/null || fail "the first copy's window went away"

# Exit ends the first copy.
exit_copy first "$first" "$first_window"

# A copy killed outright leaves its traces; the next start is not stopped by them.
start crashed "$tmp/cars.db"
crashed=$started
if expect_window crashed "$crashed"; then
  kill -9 "$crashed"
  wait "$crashed" 2>/dev/null
  [ -n "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "the killed copy left nothing in the runtime folder to get past"
  start after_crash "$tmp/cars.db"
  after_crash=$started
  expect_window after_crash "$after_crash" && exit_copy after_crash "$after_crash" "$found"
fi

# Two stores side by side: both copies run, and each ends by its own Exit.
start left "$tmp/left.db"
left=$started
start right "$tmp/right.db"
right=$started
if expect_window left "$left" && left_window=$found && expect_window right "$right"; then
  right_window=$found
  place "$left_window" 0 || fail "the left copy's window could not be moved"
  place "$right_window" 300 || fail "the right copy's window could not be moved"
  alive "$left" && alive "$right" || fail "the two copies do not both run"
  exit_copy right "$right" "$right_window"
  alive "$left" || fail "the left copy ended with the right one"
  exit_copy left "$left" "$left_window"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
