#!/usr/bin/env bash
# --dump and --restore as a user meets them: a dump restored and dumped again
# gives the same text; a store that already holds records, a file that is not
# a store and a store of a newer format are refused and left byte for byte as
# they were; bad input names its line.
# Usage: dump_restore.sh VANTOREL FIXTURE
set -u
exe=$1
fixture=$2
# shellcheck source=tests/process/lib.sh
source "$(dirname "$0")/lib.sh"
private_environment

unchanged() {  # FILE SUM
  [ "$(sha256sum <"$1")" = "$2" ]
}

case="round trip"
vantorel --restore "$fixture" --store "$tmp/a.db"
[ "$rc" -eq 0 ] || fail "restore exited $rc"
vantorel --dump --store "$tmp/a.db"; cp "$tmp/out" "$tmp/a.jsonl"
vantorel --restore "$tmp/a.jsonl" --store "$tmp/b.db"
vantorel --dump --store "$tmp/b.db"
cmp -s "$tmp/a.jsonl" "$tmp/out" || fail "the second dump differs from the first"
head -n 1 "$tmp/a.jsonl" | grep -qx '{"format":"vantorel-store","version":1}' || fail "no format line"

case="restore into a store with records"
sum=$(sha256sum <"$tmp/a.db")
vantorel --restore "$fixture" --store "$tmp/a.db"
[ "$rc" -ne 0 ] || fail "accepted"
unchanged "$tmp/a.db" "$sum" || fail "the store changed"

case="not a store"
printf 'my shopping list\n' >"$tmp/list.txt"
sum=$(sha256sum <"$tmp/list.txt")
for option in --dump "--restore $fixture"; do
  # shellcheck disable=SC2086
  vantorel $option --store "$tmp/list.txt"
  [ "$rc" -ne 0 ] || fail "$option accepted it"
  grep -q "list.txt" "$tmp/err" || fail "$option: the message does not name the file"
done
unchanged "$tmp/list.txt" "$sum" || fail "the file changed"

case="newer format"
cp "$tmp/b.db" "$tmp/newer.db"
rm -f "$tmp/b.db-wal" "$tmp/b.db-shm"
# The format version is SQLite's user_version: bytes 60 to 63 of the header.
printf '\x00\x00\x03\xe7' | dd of="$tmp/newer.db" bs=1 seek=60 conv=notrunc status=none
sum=$(sha256sum <"$tmp/newer.db")
vantorel --dump --store "$tmp/newer.db"
[ "$rc" -ne 0 ] || fail "accepted"
unchanged "$tmp/newer.db" "$sum" || fail "the store changed"

case="bad input"
{ head -n 2 "$fixture"; echo '{"props":[[1,"i4",'; } >"$tmp/bad.jsonl"
vantorel --restore "$tmp/bad.jsonl" --store "$tmp/c.db"
[ "$rc" -ne 0 ] || fail "accepted"
grep -q "line 3" "$tmp/err" || fail "the message does not name line 3"
vantorel --dump --store "$tmp/c.db"
[ "$(wc -l <"$tmp/out")" -le 8 ] || fail "records were restored"
grep -q '"props"' "$tmp/out" && fail "records were restored"

finish "dump and restore"
