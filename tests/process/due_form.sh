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
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config"
mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR" "$tmp/store"
unset VANTOREL_STORE DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

failures=0
fail() {
  echo "FAIL ($case): $*"
  echo "  stdout: $(head -c 600 "$tmp/out")"
  echo "  stderr: $(head -c 600 "$tmp/err")"
  failures=$((failures + 1))
}

# The scenario's own process keeps its store in the folder it is given.
case="the form's saves"
QT_QPA_PLATFORM=offscreen timeout 120 "$runner" --run-one "$scenario" --store-dir "$tmp/store" >"$tmp/out" 2>"$tmp/err"
grep -qx "#result pass" "$tmp/out" || { fail "the scenario did not pass"; exit 1; }

while IFS='|' read -r name today args code lines; do
  case=$name
  # shellcheck disable=SC2086  # the arguments are split on purpose
  VANTOREL_TODAY=$today timeout 30 "$exe" --due $args --store "$tmp/store/store.db" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  [ "$rc" -eq "$code" ] || fail "exit code $rc, expected $code"
  shown=$(sed 's/\t/ + /g' "$tmp/out" | paste -sd ';')
  [ "$shown" = "$lines" ] || fail "expected: $lines"
  [ -s "$tmp/err" ] && fail "something on standard error"
done <<'CASES'
the day they were made: the picked date alone|2025-12-20||0|2025-12-24 + Bus  B 2 + Registration expires + in 4 days
the picked date on its day|2025-12-24|--days 0|0|2025-12-24 + Bus  B 2 + Registration expires + today
a year on, the untouched ones never come due|2026-12-20|--days 0|0|2025-12-24 + Bus  B 2 + Registration expires + 361 days overdue
CASES

[ "$failures" -eq 0 ] || exit 1
echo "due on the form's store: all cases pass"
