#!/usr/bin/env bash
# --sync-folder, --sync and --sync-leave as a user meets them, on real files:
# a desktop's store joins a folder, a laptop's new store joins it and gets
# every record, each adds records offline, and after a sync each way both
# dump the same text; a store that leaves syncs no more; the folder may
# never hold the store itself; a damaged file there is named and passed over.
# While the desktop's window runs on its store, --sync there is handed to
# that copy, which applies the laptop's new records.
# Usage: sync.sh VANTOREL FIXTURE IMPORT_CSV SECOND_CSV
set -u
exe=$1
fixture=$2
csv=$3
second_csv=$4
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$tmp/sync" "$tmp/desktop" "$tmp/laptop"
unset VANTOREL_STORE

failures=0
fail() {
  echo "FAIL ($case): $*"
  echo "  stdout: $(head -c 600 "$tmp/out")"
  echo "  stderr: $(head -c 600 "$tmp/err")"
  failures=$((failures + 1))
}

vantorel() {
  timeout 60 "$exe" "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
}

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

# The store's last sync, read beside the program as a dump is.
synced_once() { [ "$(sqlite3 -readonly "$1" 'SELECT last_sync > 0 FROM sync_state' 2>/dev/null)" = 1 ]; }
same_dumps() {
  timeout 60 "$exe" --dump --store "$desktop" >"$tmp/d.jsonl" 2>/dev/null
  timeout 60 "$exe" --dump --store "$laptop" >"$tmp/l.jsonl" 2>/dev/null
  cmp -s "$tmp/d.jsonl" "$tmp/l.jsonl"
}

dump() {
  timeout 60 "$exe" --dump --store "$1" >"$2" 2>"$tmp/err" || fail "the dump of $1 failed"
}

desktop="$tmp/desktop/store.db"
laptop="$tmp/laptop/store.db"

case="the desktop joins, its records as they were"
vantorel --restore "$fixture" --store "$desktop"
dump "$desktop" "$tmp/before.jsonl"
vantorel --sync-folder "$tmp/sync" --store "$desktop"
[ "$rc" -eq 0 ] || fail "exited $rc"
grep -q '^joined the sync folder ' "$tmp/out" || fail "it does not say that it joined"
dump "$desktop" "$tmp/joined.jsonl"
cmp -s "$tmp/before.jsonl" "$tmp/joined.jsonl" || fail "joining changed the records"
own=$(cd "$tmp/sync" && ls)
[[ "$own" =~ ^[0-9a-f]{32}$ ]] || fail "the folder holds: $own"
[ "$(stat -c %a "$tmp/sync/$own")" = 700 ] || fail "its subfolder is not private"
ls "$tmp/sync/$own" | grep -qx '0000000000000001.vtsync' || fail "no change file: $(ls "$tmp/sync/$own")"
[ -z "$(find "$tmp/sync" -name '*.db*')" ] || fail "a store's file is in the folder"

case="a new store on the laptop joins and gets every record"
vantorel --sync-folder "$tmp/sync" --store "$laptop"
[ "$rc" -eq 0 ] || fail "exited $rc"
grep -q 'the store was backed up before the merge' "$tmp/out" || fail "no backup before the merge"
dump "$laptop" "$tmp/laptop.jsonl"
cmp -s "$tmp/before.jsonl" "$tmp/laptop.jsonl" || fail "the laptop's dump differs: $(diff "$tmp/before.jsonl" "$tmp/laptop.jsonl" | head -5)"

case="both add records offline, then sync each way"
vantorel --import "$csv" --vehicle 1 --date-order mdy --store "$laptop"
[ "$rc" -eq 0 ] || fail "the import exited $rc"
vantorel --sync --store "$laptop"
[ "$rc" -eq 0 ] || fail "exited $rc"
vantorel --sync --store "$desktop"
[ "$rc" -eq 0 ] || fail "exited $rc"
grep -q 'applied [1-9][0-9]* changes' "$tmp/out" || fail "the desktop applied nothing"
vantorel --sync --store "$laptop"
dump "$desktop" "$tmp/desktop.jsonl"
dump "$laptop" "$tmp/laptop.jsonl"
cmp -s "$tmp/desktop.jsonl" "$tmp/laptop.jsonl" || fail "the two differ: $(diff "$tmp/desktop.jsonl" "$tmp/laptop.jsonl" | head -5)"
[ "$(wc -l <"$tmp/desktop.jsonl")" -gt "$(wc -l <"$tmp/before.jsonl")" ] || fail "the import did not arrive"

case="--sync is handed to the copy that runs on the store"
"$exe" --store "$desktop" >"$tmp/window.log" 2>&1 &
pid=$!
within 30 synced_once "$desktop" || fail "the window did not sync at start: $(head -c 300 "$tmp/window.log")"
vantorel --import "$second_csv" --vehicle 2 --date-order mdy --store "$laptop"
[ "$rc" -eq 0 ] || fail "the import exited $rc"
vantorel --sync --store "$laptop"
vantorel --sync --store "$desktop"
[ "$rc" -eq 0 ] || fail "exited $rc"
grep -q '^handed the sync to the copy that runs on the store' "$tmp/out" || fail "it was not handed"
within 30 same_dumps || fail "the running copy did not apply the laptop's records"
kill "$pid"; wait "$pid" 2>/dev/null; pid=

case="a copy of the laptop's store file on a third machine syncs as a machine of its own"
# The copy and the laptop each add fill-ups of the same local record ids;
# made one machine, they would give two records one identity.
third="$tmp/third/store.db"
mkdir -p "$tmp/third"
cp "$laptop" "$third"
printf 'Date,Odometer,FuelConsumed,Cost,FuelEconomy,IsFillToFull,MissedFuelUp,Notes,Tags\n3/1/2023,13100,10,$35.00,30,True,False,on the copy,\n' >"$tmp/third.csv"
printf 'Date,Odometer,FuelConsumed,Cost,FuelEconomy,IsFillToFull,MissedFuelUp,Notes,Tags\n3/2/2023,13200,11,$38.50,30,True,False,on the laptop,\n' >"$tmp/laptop.csv"
dump "$laptop" "$tmp/laptop-before.jsonl"
VANTOREL_MACHINE_ID=third vantorel --import "$tmp/third.csv" --vehicle 1 --date-order mdy --store "$third"
vantorel --import "$tmp/laptop.csv" --vehicle 1 --date-order mdy --store "$laptop"
VANTOREL_MACHINE_ID=third vantorel --sync --store "$third"
[ "$rc" -eq 0 ] || fail "the copy's sync exited $rc"
grep -qx 'the store is a copy of one made on another machine: it now syncs as a machine of its own' "$tmp/out" ||
  fail "the copy is not told"
[ "$(ls "$tmp/sync" | wc -l)" -eq 3 ] || fail "not three subfolders: $(ls "$tmp/sync")"
for round in 1 2; do
  vantorel --sync --store "$laptop"
  vantorel --sync --store "$desktop"
  VANTOREL_MACHINE_ID=third vantorel --sync --store "$third"
  grep -q 'a copy of one made' "$tmp/out" && fail "told again in round $round"
done
dump "$desktop" "$tmp/d3.jsonl"
dump "$laptop" "$tmp/l3.jsonl"
dump "$third" "$tmp/t3.jsonl"
# The two fill-ups wanted the one number 1012: each store gave it to the
# one it had first and the next to the other, as numbers are each store's.
unnumbered() { sed -E 's/^\{"props":\[\[1,"i4",1[0-9]{3}\],(.*),\[9,"text","1[0-9]{3}"\],/{\1,/' "$1" | LC_ALL=C sort; }
for store in l3 t3; do
  cmp -s <(unnumbered "$tmp/d3.jsonl") <(unnumbered "$tmp/$store.jsonl") ||
    fail "the desktop and $store differ: $(diff <(unnumbered "$tmp/d3.jsonl") <(unnumbered "$tmp/$store.jsonl") | head -5)"
done
# Both fill-ups, each once, beside every record there was.
[ "$(grep -c 'on the copy' "$tmp/d3.jsonl")" -eq 1 ] || fail "the copy's fill-up is not there once"
[ "$(grep -c 'on the laptop' "$tmp/d3.jsonl")" -eq 1 ] || fail "the laptop's fill-up is not there once"
[ "$(wc -l <"$tmp/d3.jsonl")" -eq $(($(wc -l <"$tmp/laptop-before.jsonl") + 2)) ] || fail "not two records more"

case="a damaged file is named and passed over"
other=$(cd "$tmp/sync" && ls | grep -vx "$own" | head -1)
printf 'VTSYNC\0\1garbage' >"$tmp/sync/$other/0000000000000099.vtsync"
touch "$tmp/sync/.syncthing.0000000000000100.vtsync.tmp"
vantorel --sync --store "$desktop"
[ "$rc" -eq 0 ] || fail "exited $rc"
grep -q "passed over $tmp/sync/$other/0000000000000099.vtsync: " "$tmp/err" || fail "the damaged file is not named"
! grep -q 'syncthing' "$tmp/err" || fail "Syncthing's own file is named"

case="a folder that holds the store is refused"
mkdir -p "$tmp/inside"
vantorel --restore "$fixture" --store "$tmp/inside/store.db"
vantorel --sync-folder "$tmp/inside" --store "$tmp/inside/store.db"
[ "$rc" -eq 1 ] || fail "exited $rc"
grep -q 'holds the store' "$tmp/err" || fail "it does not say why"
[ -z "$(ls "$tmp/inside" | grep -v '^store.db')" ] || fail "something was written there: $(ls "$tmp/inside")"

case="a store that leaves syncs no more"
dump "$desktop" "$tmp/desktop.jsonl"
vantorel --sync-leave --store "$desktop"
[ "$rc" -eq 0 ] || fail "exited $rc"
vantorel --sync --store "$desktop"
[ "$rc" -eq 1 ] || fail "exited $rc"
grep -q 'has joined no sync folder' "$tmp/err" || fail "it does not say why"
dump "$desktop" "$tmp/left.jsonl"
cmp -s "$tmp/desktop.jsonl" "$tmp/left.jsonl" || fail "leaving changed the records"

case="a usage error"
vantorel --sync-folder
[ "$rc" -eq 2 ] || fail "exited $rc"
grep -q "Try 'vantorel --help' for more information." "$tmp/err" || fail "no hint"

[ "$failures" -eq 0 ] && echo "sync: all cases pass ($(wc -l <"$tmp/desktop.jsonl") lines on both)"
exit $((failures > 0))
