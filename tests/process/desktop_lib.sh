# Shared by the process tests that run the real program on a virtual X
# server; sourced, not run.

# Ends the test with the skip code 77 when a tool of the virtual desktop is
# missing, naming its Debian package.
require_desktop_tools() {
  local tool
  for tool in xvfb-run:xvfb xauth:xauth xdotool:xdotool; do
    if ! command -v "${tool%%:*}" >/dev/null; then
      echo "SKIP: ${tool%%:*} is missing (Debian package ${tool#*:})"
      exit 77
    fi
  done
}

# A home, data and runtime folder of the test's own under $tmp, and no store
# or display named from outside. At the end, copies of the program still
# running because the test stopped short are ended (only this shell's own
# unreaped children are named) and $tmp goes.
private_session() {
  tmp=$(mktemp -d)
  trap end_private_session EXIT
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime"
  mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR"
  unset VANTOREL_STORE WAYLAND_DISPLAY QT_QPA_PLATFORM
}

end_private_session() {
  local pid
  for pid in $(jobs -p); do kill -9 "$pid" 2>/dev/null; done
  rm -rf "$tmp"
}

# poll TRIES COMMAND...: runs COMMAND every tenth of a second until it
# succeeds, at most TRIES times.
poll() {
  local tries=$1
  shift
  local i
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
