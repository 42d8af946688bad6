#!/usr/bin/env bash
# --backup, --backups and --restore-backup as a user meets them, on real
# files: a backup beside the store and one elsewhere, the list, an import
# backed up before it adds records and undone by a restore, a damaged store
# whose copy is never named a backup, and a restore that fails leaving the
# store as it was.
# Usage: backup.sh VANTOREL FIXTURE IMPORT_CSV
set -u
exe=$1
fixture=$2
csv=$3
# shellcheck source=tests/process/lib.sh
source "$(dirname "$0")/lib.sh"
private_environment

backups() { (cd "$tmp/a.db.backups" 2>/dev/null && ls); }

case="a backup beside the store"
vantorel --restore "$fixture" --store "$tmp/a.db"
vantorel --dump --store "$tmp/a.db"; cp "$tmp/out" "$tmp/before.jsonl"
vantorel --backup --store "$tmp/a.db"
[ "$rc" -eq 0 ] || fail "exited $rc"
first=$(backups)
[[ "$first" =~ ^a-[0-9]{8}T[0-9]{6}\.db$ ]] || fail "the folder holds: $first"
[ "$(stat -c %a "$tmp/a.db.backups")" = 700 ] || fail "the folder is not private"
[ "$(stat -c %a "$tmp/a.db.backups/$first")" = 600 ] || fail "the backup is not private"
grep -q "a.db.backups/$first (17 records)" "$tmp/out" || fail "not told where"

case="the list"
vantorel --backups --store "$tmp/a.db"
[ "$rc" -eq 0 ] || fail "exited $rc"
grep -q "^$first .* 17 records$" "$tmp/out" || fail "the backup is not listed"

case="a backup elsewhere"
vantorel --backup "$tmp/usb stick" --store "$tmp/a.db"
[ "$rc" -eq 0 ] || fail "exited $rc"
[[ "$(cd "$tmp/usb stick" && ls)" =~ ^a-[0-9]{8}T[0-9]{6}\.db$ ]] || fail "no copy there"
[ "$(backups)" = "$first" ] || fail "the rotation's folder changed: $(backups)"

case="an import that adds records is backed up first"
sleep 1
vantorel --import "$csv" --vehicle 1 --date-order mdy --store "$tmp/a.db"
[ "$rc" -eq 0 ] || fail "exited $rc"
grep -q "^backed up the store to " "$tmp/out" || fail "no backup was told"
# Two in one day: the rotation keeps the newer, the import's.
[ "$(backups | wc -l)" -eq 1 ] && [ "$(backups)" != "$first" ] || fail "the folder holds: $(backups)"
imported=$(backups)
vantorel --import "$csv" --vehicle 1 --date-order mdy --dry-run --store "$tmp/a.db"
grep -q "^backed up" "$tmp/out" && fail "a dry run was backed up"

case="a restore puts the store back as it was before the import"
sleep 1
vantorel --restore-backup "$imported" --store "$tmp/a.db"
[ "$rc" -eq 0 ] || fail "exited $rc"
grep -q "^the store as it was before is in " "$tmp/out" || fail "the backup before the restore is not told"
vantorel --dump --store "$tmp/a.db"
cmp -s "$tmp/out" "$tmp/before.jsonl" || fail "the store is not as it was before the import"
[ "$(backups | wc -l)" -eq 2 ] || fail "the folder holds: $(backups)"

case="a restore that fails leaves the store as it was"
sum=$(sha256sum <"$tmp/a.db")
for name in missing.db ../a.db ""; do
  vantorel --restore-backup "$name" --store "$tmp/a.db"
  [ "$rc" -ne 0 ] || fail "'$name' accepted"
done
printf 'garbage' | dd of="$tmp/a.db.backups/$imported" bs=1 seek=8200 conv=notrunc status=none
vantorel --restore-backup "$imported" --store "$tmp/a.db"
[ "$rc" -eq 1 ] || fail "a damaged backup: exited $rc"
grep -q "left as it was" "$tmp/err" || fail "not told that the store was left"
[ "$(sha256sum <"$tmp/a.db")" = "$sum" ] || fail "the store changed"

case="a damaged store's copy is never named a backup"
vantorel --restore "$fixture" --store "$tmp/d.db"
# The free list's page count in the header, which only the integrity check reads.
printf '\x00\x00\x00\x07' | dd of="$tmp/d.db" bs=1 seek=36 conv=notrunc status=none
vantorel --backup --store "$tmp/d.db"
[ "$rc" -eq 1 ] || fail "exited $rc"
grep -q "failed its check" "$tmp/err" || fail "the check is not told"
[ -z "$(cd "$tmp/d.db.backups" && ls -A)" ] || fail "the folder holds: $(ls -A "$tmp/d.db.backups")"

case="a store of an older format is backed up before the upgrade"
faults="$(dirname "$0")/../faults"
vantorel --restore "$fixture" --store "$tmp/u.db"
python3 - "$faults" "$tmp/u.db" <<'PYTHON' || fail "the store did not become format 1"
import sqlite3, sys
sys.path.insert(0, sys.argv[1])
from upgrade_test import TO_FORMAT_1
connection = sqlite3.connect(sys.argv[2])
connection.executescript(TO_FORMAT_1)
connection.close()
PYTHON
vantorel --import "$csv" --vehicle 1 --date-order mdy --store "$tmp/u.db"
[ "$rc" -eq 0 ] || fail "exited $rc"
format_of() { python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("PRAGMA user_version").fetchone()[0])' "$1"; }
[ "$(format_of "$tmp/u.db")" = 2 ] || fail "the store was not upgraded"
# The backup before the upgrade, and the import's unless it came within the
# same second: the rotation lets go of no backup of an older format.
oldest=$(cd "$tmp/u.db.backups" && ls | head -n 1)
[ "$(format_of "$tmp/u.db.backups/$oldest")" = 1 ] || fail "the first backup is not the store as it was, in format 1"
sleep 1
vantorel --backup --store "$tmp/u.db"
[ -f "$tmp/u.db.backups/$oldest" ] || fail "the rotation let go of the backup of format 1"

case="usage"
for args in "--backup a b" "--keep-days 3" "--backup --keep-weeks x" "--backups --keep-days 1"; do
  # shellcheck disable=SC2086
  vantorel $args --store "$tmp/a.db"
  [ "$rc" -eq 2 ] || fail "$args: exited $rc"
done
vantorel --backup --store "$tmp/none.db"
[ "$rc" -eq 1 ] || fail "a missing store: exited $rc"
[ -e "$tmp/none.db" ] && fail "a missing store was made"

finish backups
