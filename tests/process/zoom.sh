#!/usr/bin/env bash
# The device window's zoom on a desktop, under virtual X servers, bare and
# with a window manager (openbox): by default the largest whole number of
# the desktop's pixels a device pixel can take, with no upper bound, counting
# QT_SCALE_FACTOR so that a larger factor never gives a smaller window;
# --zoom N wins and multiplies with QT_SCALE_FACTOR; Ctrl+Minus, Ctrl+Plus
# and Ctrl+0 change it while the program runs, never past what fits nor
# below 1, in the same window at the same place, painted whole at its new
# size. Started with XDG_RUNTIME_DIR unset, the program says nothing.
# Usage: zoom.sh VANTOREL. Skips (exit code 77) without xvfb-run or xdotool;
# the runs under a window manager need openbox, the painting check xwd.
set -u
exe=$1
source "$(dirname "$0")/desktop_lib.sh"

if [ "${2-}" != "--inside" ]; then
  require_desktop_tools
  status=0
  managers=bare
  if command -v openbox >/dev/null; then managers="bare openbox"; else echo "no openbox: the bare desktop only"; fi
  for manager in $managers; do
    for screen in 1024x1500 3840x2160 1366x768; do
      timeout 150 xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" bash "$0" "$exe" --inside "$screen" "$manager" ||
        status=1
    done
  done
  exit $status
fi

# ---- Under a virtual X server ----------------------------------------------

screen=$3
manager=$4
private_session
unset QT_SCALE_FACTOR

failures=0
fail() {
  echo "FAIL ($screen, $manager): $*"
  failures=$((failures + 1))
}

if [ "$manager" = openbox ]; then
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  wm=$!
  # The manager holds the screen once it has set its check window.
  poll 100 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 ||
    { echo "FAIL ($screen): openbox did not start: $(cat "$tmp/openbox.log")"; exit 1; }
  poll 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
fi

# The copy's visible window, in $window.
find_window() {
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}

size_now() {
  find_window && xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p'
}

place_now() {
  xdotool getwindowgeometry "$window" | sed -n 's/ *Position: \([0-9,-]*\).*/\1/p'
}

# has_size WxH: the window shows at that size within 10 s.
has_size() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ "$(size_now)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# painted_whole: the right end of the title strip, right below the 20-pixel
# menu bar of the 340 device pixels, is its navy, not an old, smaller
# picture of the window with nothing beside it.
painted_whole() {
  command -v xwd >/dev/null || return 0
  local i
  for ((i = 0; i < 30; i++)); do
    xwd -silent -id "$window" >"$tmp/shot.xwd" 2>/dev/null && /usr/bin/python3 - "$tmp/shot.xwd" <<'PY' && return 0
import struct, sys
data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
size, width, height, order, bpp, line, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
start = size + 12 * ncolors
x, y = width - 3, height * 20 // 340 + 3
at = start + y * line + x * bpp // 8
pixel = int.from_bytes(data[at:at + 4], "little" if order == 0 else "big")
sys.exit(0 if (pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255) == (0, 0, 128) else 1)
PY
    sleep 0.1
  done
  return 1
}

# case NAME "ENV=VALUE..." "OPTIONS" SIZE [KEY SIZE]...: starts a copy with
# that environment and those options; its window shows at SIZE; after each
# KEY pressed on it, at the SIZE that follows, the same window at the same
# place, painted whole.
case_() {
  local name=$1 env=$2 options=$3 size=$4 first place
  shift 4
  # shellcheck disable=SC2086
  env $env "$exe" --store "$tmp/$name.db" $options >"$tmp/$name.log" 2>&1 &
  pid=$!
  if ! has_size "$size"; then
    fail "$name: the window is $(size_now), not $size: $(cat "$tmp/$name.log")"
  else
    find_window
    first=$window
    # Under a manager the window is placed once it is mapped: its place
    # is read once it has settled.
    sleep 0.5
    place=$(place_now)
    while [ $# -ge 2 ]; do
      find_window && xdotool mousemove --window "$window" 100 10 key "$1"
      has_size "$2" || { fail "$name: after $1 the window is $(size_now), not $2"; break; }
      find_window
      [ "$window" = "$first" ] || { fail "$name: after $1 a new window ($window, was $first)"; break; }
      [ "$(place_now)" = "$place" ] || { fail "$name: after $1 the window moved from $place to $(place_now)"; break; }
      painted_whole || { fail "$name: after $1 the window is not painted whole at $2"; break; }
      shift 2
    done
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# The window is the device screen, 240 by 320, with the desktop's 20-pixel
# menu bar above it: 240 by 340 at zoom 1.
if [ "$screen" = 1024x1500 ]; then
  # 1024 / 240 and (1500 - a window frame) / 340 both allow 4.
  case_ default "" "" 960x1360 \
    ctrl+minus 720x1020 ctrl+minus 480x680 ctrl+0 960x1360 ctrl+plus 960x1360
  case_ chosen "" "--zoom 2" 480x680 ctrl+plus 720x1020 ctrl+0 480x680
  case_ smallest "" "--zoom 1" 240x340 ctrl+minus 240x340 ctrl+plus 480x680
  # At a scale factor of 2 a device pixel still takes 4 of the screen's: zoom 2.
  case_ scaled "QT_SCALE_FACTOR=2" "" 960x1360 ctrl+minus 480x680
  case_ scaled_chosen "QT_SCALE_FACTOR=2" "--zoom 1" 480x680
  # 4 of the screen's pixels at 1.5 is a zoom of 8/3; a step goes to the
  # next whole zoom, 2, and back up to 3 (4.5 pixels) does not fit.
  case_ scaled_by_half "QT_SCALE_FACTOR=1.5" "" 960x1360 ctrl+minus 720x1020 ctrl+plus 720x1020 ctrl+0 960x1360
  case_ no_runtime_folder "-u XDG_RUNTIME_DIR" "--zoom 1" 240x340
  [ -s "$tmp/no_runtime_folder.log" ] && fail "with XDG_RUNTIME_DIR unset: $(cat "$tmp/no_runtime_folder.log")"
elif [ "$screen" = 1366x768 ]; then
  # (768 - a window frame) / 340 allows 2, at any scale up to 2.
  case_ laptop "" "" 480x680
  case_ laptop_scaled_by_half "QT_SCALE_FACTOR=1.5" "" 480x680 ctrl+minus 360x510 ctrl+0 480x680
  case_ laptop_scaled "QT_SCALE_FACTOR=2" "" 480x680
  # A scale past what fits is the user's: a zoom of 1 at it.
  case_ laptop_scaled_past "QT_SCALE_FACTOR=3" "" 720x1020
else
  # (2160 - a window frame) / 340 allows 6.
  case_ large "" "" 1440x2040 ctrl+plus 1440x2040 ctrl+minus 1200x1700
fi

if [ -n "${wm-}" ]; then
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures failed ($screen, $manager)"
  exit 1
fi
echo "all passed ($screen, $manager)"
