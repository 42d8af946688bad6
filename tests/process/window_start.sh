#!/usr/bin/env bash
# The program's start as a user meets it, headless: a store whose last
# backup is more than a day old is backed up before the window shows, and a
# store in a folder that Syncthing syncs is told of once, the note kept in
# the program's preferences file.
# Usage: window_start.sh VANTOREL FIXTURE
set -u
exe=$1
fixture=$2
# shellcheck source=tests/process/lib.sh
source "$(dirname "$0")/lib.sh"
private_environment
export QT_QPA_PLATFORM=offscreen
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# within SECONDS COMMAND...: true once the command succeeds.
within() {
  local left=$(($1 * 10))
  shift
  while [ "$left" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    left=$((left - 1))
  done
  return 1
}

start() {
  "$exe" --store "$1" >"$tmp/log" 2>&1 &
  pid=$!
}
stop() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}
backups_of() { find "$1.backups" -name "*.db" 2>/dev/null | wc -l; }
has_backups() { [ "$(backups_of "$1")" -eq "$2" ]; }
told() { grep -qx 'synced-folder-told=true' "$tmp/config/vantorel/vantorel.conf" 2>/dev/null; }

case="a backup at start"
store="$tmp/Sync/cars/store.db"
mkdir -p "$tmp/Sync/.stfolder" "$tmp/Sync/cars"
chmod 700 "$tmp/Sync/cars"
timeout 30 "$exe" --restore "$fixture" --store "$store" >"$tmp/log" 2>&1 || fail "the fixture did not restore"
[ "$(backups_of "$store")" -eq 0 ] || fail "a backup before the start"
start "$store"
within 10 has_backups "$store" 1 || fail "no backup was taken at start"

case="a store in a synced folder is told of once"
within 10 told || fail "the note is not in the preferences: $(cat "$tmp/config/vantorel/vantorel.conf" 2>&1)"
stop
# A second start within the day takes no backup.
start "$store"
sleep 2
[ "$(backups_of "$store")" -eq 1 ] || fail "a second backup within the day"
stop

finish "the window's start"
