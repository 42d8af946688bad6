#!/usr/bin/env bash
# The device window's zoom on a desktop, under virtual X servers: by default
# the largest whole zoom that fits the screen, with no upper bound; --zoom N
# wins; QT_SCALE_FACTOR multiplies with it rather than being replaced; and
# Ctrl+Minus, Ctrl+Plus and Ctrl+0 change it while the program runs, never
# past what fits nor below 1.
# Usage: zoom.sh VANTOREL. Skips (exit code 77) without xvfb-run or xdotool.
set -u
exe=$1
source "$(dirname "$0")/desktop_lib.sh"

if [ "${2-}" != "--inside" ]; then
  require_desktop_tools
  status=0
  for screen in 1024x1500 3840x2160; do
    timeout 150 xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" bash "$0" "$exe" --inside "$screen" || status=1
  done
  exit $status
fi

# ---- Under a virtual X server ----------------------------------------------

screen=$3
private_session
unset QT_SCALE_FACTOR

failures=0
fail() {
  echo "FAIL ($screen): $*"
  failures=$((failures + 1))
}

# The copy's visible window, in $window.
find_window() {
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}

size_now() {
  find_window && xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p'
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

# case NAME "ENV=VALUE..." "OPTIONS" SIZE [KEY SIZE]...: starts a copy with
# that environment and those options; its window shows at SIZE; after each
# KEY pressed on it, at the SIZE that follows.
case_() {
  local name=$1 env=$2 options=$3 size=$4
  shift 4
  # shellcheck disable=SC2086
  env $env "$exe" --store "$tmp/$name.db" $options >"$tmp/$name.log" 2>&1 &
  pid=$!
  if ! has_size "$size"; then
    fail "$name: the window is $(size_now), not $size: $(cat "$tmp/$name.log")"
  else
    while [ $# -ge 2 ]; do
      find_window && xdotool mousemove --window "$window" 100 10 key "$1"
      has_size "$2" || { fail "$name: after $1 the window is $(size_now), not $2"; break; }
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
  # At a scale factor of 2 the screen holds 512 by 750 of its pixels: zoom 2.
  case_ scaled "QT_SCALE_FACTOR=2" "" 960x1360 ctrl+minus 480x680
  case_ scaled_chosen "QT_SCALE_FACTOR=2" "--zoom 1" 480x680
else
  # (2160 - a window frame) / 340 allows 6.
  case_ large "" "" 1440x2040 ctrl+plus 1440x2040 ctrl+minus 1200x1700
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed ($screen)"
  exit 1
fi
echo "all passed ($screen)"
