#!/usr/bin/env bash
# The daily reminder as installed: `cmake --install` puts a systemd user
# service and timer under the prefix's lib/systemd/user, the service runs the
# installed executable with --due --notify and takes "nothing due" for
# success, and systemd itself finds both units sound.
# Usage: due_units.sh BUILD_DIR
set -u
build=$1
# shellcheck source=tests/process/lib.sh
source "$(dirname "$0")/lib.sh"
private_environment
case="the installed units"

cmake --install "$build" --prefix "$tmp/usr" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
units="$tmp/usr/lib/systemd/user"
service="$units/vantorel-due.service"
timer="$units/vantorel-due.timer"
[ -f "$service" ] && [ -f "$timer" ] || { fail "the units are not in $units: $(cat "$tmp/log")"; exit 1; }
grep -qx "ExecStart=$tmp/usr/bin/vantorel --due --notify" "$service" || fail "the service does not run the installed program"
grep -qx "ExecStartPre=-$tmp/usr/bin/vantorel --backup" "$service" || fail "the service does not back the store up first"
grep -qx "SuccessExitStatus=1" "$service" || fail "nothing due would count as a failure"
grep -qx "OnCalendar=daily" "$timer" || fail "the timer is not daily"
grep -qx "WantedBy=timers.target" "$timer" || fail "the timer cannot be enabled"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify --user "$service" "$timer" >"$tmp/verify" 2>&1 ||
    fail "systemd-analyze: $(cat "$tmp/verify")"
fi
finish "due units"
