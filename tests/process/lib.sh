# Shared by the process tests that run the real program from a shell;
# sourced, not run. The test names the program in $exe and each case in
# $case; what a test does differently it sets after sourcing.
# shellcheck shell=bash disable=SC2154  # $exe is the sourcing test's

failures=0
# How much of the last run's output a failure shows, and how long one run of
# the program may take.
shown_bytes=600
vantorel_seconds=30

# private_environment: a folder of the test's own in $tmp, removed when the
# shell exits, holding the home, data, configuration, cache and runtime
# folders; no store, display, platform or session bus named from outside.
private_environment() {
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/runtime"
  mkdir -m 700 "$HOME" "$XDG_RUNTIME_DIR"
  unset VANTOREL_STORE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
}

# fail MESSAGE...: counts a failure of the current case and prints it with
# the heads of the output, error and log files the test has in $tmp.
fail() {
  echo "FAIL ($case): $*"
  local file
  for file in out:stdout err:stderr log:log; do
    if [ -f "$tmp/${file%%:*}" ]; then
      echo "  ${file#*:}: $(head -c "$shown_bytes" "$tmp/${file%%:*}")"
    fi
  done
  failures=$((failures + 1))
}

# finish NAME: says how the test went, and exits with 1 after any failure.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$1: $failures failed"
    exit 1
  fi
  echo "$1: all cases passed"
  exit 0
}

# vantorel ARGS...: the program, bounded in time, its standard output and
# error in $tmp/out and $tmp/err; sets $rc.
vantorel() {
  timeout "$vantorel_seconds" "$exe" "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
}

# restore_or_end DUMP STORE: restores DUMP into a new STORE, or ends the test
# as failed, since no case can run without it.
restore_or_end() {
  "$exe" --restore "$1" --store "$2" 2>"$tmp/err" || {
    echo "FAIL: restore: $(cat "$tmp/err")"
    exit 1
  }
}

# play_scenario RUNNER SCENARIO: plays SCENARIO in the scenario runner with
# its store in $tmp/store, and ends the test as failed when it does not pass.
play_scenario() {
  mkdir -m 700 "$tmp/store"
  QT_QPA_PLATFORM=offscreen timeout 120 "$1" --run-one "$2" --store-dir "$tmp/store" >"$tmp/out" 2>"$tmp/err"
  grep -qx "#result pass" "$tmp/out" || {
    fail "the scenario did not pass"
    exit 1
  }
}

# due_lines: what the last run printed, tabs shown as " + ", its lines apart
# by ";".
due_lines() {
  sed 's/\t/ + /g' "$tmp/out" | paste -sd ';'
}

# due_cases STORE <CASES: each line "name|today|arguments|exit code|lines"
# runs --due ARGUMENTS on STORE with VANTOREL_TODAY set to today, and expects
# the exit code, the lines as due_lines shows them, and nothing on standard
# error.
due_cases() {
  local store=$1 today args code lines
  while IFS='|' read -r case today args code lines; do
    # shellcheck disable=SC2086  # the arguments are split on purpose
    VANTOREL_TODAY=$today vantorel --due $args --store "$store"
    [ "$rc" -eq "$code" ] || fail "exit code $rc, expected $code"
    [ "$(due_lines)" = "$lines" ] || fail "expected: $lines"
    [ -s "$tmp/err" ] && fail "something on standard error"
  done
}
