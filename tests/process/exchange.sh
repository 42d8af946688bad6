#!/usr/bin/env bash
# --export and --import as a user meets them, on real files: a store
# exported and imported into an empty store gives the same dump; cells a
# spreadsheet would run are written as text and read back; an export will not
# replace files without --force; a bad row names its line and nothing is
# imported; --dry-run writes nothing; other trackers' files come in with a
# summary.
# Usage: exchange.sh VANTOREL FIXTURES
set -u
exe=$1
fixtures=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data"
mkdir -p "$HOME"
unset VANTOREL_STORE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

failures=0
fail() {
  echo "FAIL ($case): $*"
  echo "  stdout: $(head -c 800 "$tmp/out")"
  echo "  stderr: $(head -c 800 "$tmp/err")"
  failures=$((failures + 1))
}

# vantorel ARGS...: the program, bounded in time; sets $rc.
vantorel() {
  timeout 60 "$exe" "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
}

sum() { sha256sum <"$1"; }

vantorel --restore "$fixtures/awkward_store.jsonl" --store "$tmp/a.db"
vantorel --dump --store "$tmp/a.db"
cp "$tmp/out" "$tmp/a.jsonl"

case="round trip"
vantorel --export "$tmp/export" --store "$tmp/a.db"
[ "$rc" -eq 0 ] || fail "export exited $rc"
for file in vehicles fuel repairs maintenance expenses trips key-dates; do
  [ -f "$tmp/export/$file.csv" ] || fail "no $file.csv"
done
grep -qx 'wrote .*/fuel.csv: 2 fuel entries' "$tmp/out" || fail "the export does not say what it wrote"
vantorel --import "$tmp/export" --store "$tmp/b.db"
[ "$rc" -eq 0 ] || fail "import exited $rc"
grep -qx 'rows cut: 0' "$tmp/out" && grep -qx 'rows refused: 0' "$tmp/out" || fail "rows were cut or refused"
vantorel --dump --store "$tmp/b.db"
cmp -s "$tmp/out" "$tmp/a.jsonl" || fail "the dump of the imported store differs: $(diff "$tmp/a.jsonl" "$tmp/out" | head -5)"

case="a store of one vehicle and nothing else: seven files, one of them with a row, and back"
# The six other tables made and empty, as an import makes them.
{ head -n 3 "$fixtures/awkward_store.jsonl"
  for table in Fuel Repair Maintain Expenses Trip Keydates; do printf '{"table":"Tarrowvindle_%s"}\n' "$table"; done
} >"$tmp/one.jsonl"
vantorel --restore "$tmp/one.jsonl" --store "$tmp/one.db"
vantorel --dump --store "$tmp/one.db"
cp "$tmp/out" "$tmp/one.dump"
vantorel --export "$tmp/one-export" --store "$tmp/one.db"
[ "$rc" -eq 0 ] || fail "export exited $rc"
# The tables of our own hold no records: neither a file nor a word of them.
[ "$(grep -c '^wrote ' "$tmp/out")" -eq 7 ] || fail "not seven files told"
grep -q 'reminders\|expiry-flags' "$tmp/out" && fail "a table of our own is told"
[ "$(ls "$tmp/one-export" | wc -l)" -eq 7 ] || fail "not seven files written: $(ls "$tmp/one-export")"
grep -qx 'wrote .*/fuel.csv: 0 fuel entries' "$tmp/out" || fail "the empty fuel file is not told"
vantorel --import "$tmp/one-export" --store "$tmp/one-b.db"
[ "$rc" -eq 0 ] || fail "import exited $rc"
vantorel --dump --store "$tmp/one-b.db"
cmp -s "$tmp/out" "$tmp/one.dump" || fail "the dump differs: $(diff "$tmp/one.dump" "$tmp/out" | head -5)"

case="the files one at a time, vehicles first"
for file in vehicles fuel repairs maintenance expenses trips key-dates; do
  vantorel --import "$tmp/export/$file.csv" --store "$tmp/c.db"
  [ "$rc" -eq 0 ] || fail "$file.csv: exit code $rc"
done
vantorel --dump --store "$tmp/c.db"
cmp -s "$tmp/out" "$tmp/a.jsonl" || fail "the dump differs"

case="an export cut short in a folder that holds other files"
# As a kill between the renames leaves it: one file of the next export still
# in the unfinished folder.
shared="$tmp/shared"
mkdir -p "$shared"
echo "tyres in the garage" >"$shared/notes.txt"
vantorel --export "$shared" --store "$tmp/a.db"
[ "$rc" -eq 0 ] || fail "export into a folder with other files exited $rc"
mkdir "$shared/.vantorel-export-unfinished"
printf 'not the earlier fuel.csv\r\n' >"$shared/.vantorel-export-unfinished/fuel.csv"
vantorel --import "$shared" --dry-run --store "$tmp/b.db"
[ "$rc" -eq 1 ] && grep -qxF "vantorel: $shared holds an export that was cut short, some of its files beside some of the export before ($shared/.vantorel-export-unfinished holds the rest): export into the folder again; nothing was imported" "$tmp/err" ||
  fail "an import of the folder did not refuse naming the unfinished folder"
vantorel --export "$shared" --force --store "$tmp/a.db"
[ "$rc" -eq 0 ] || fail "the next export exited $rc"
# The export's files, as a folder of their own holds them, and the note.
[ "$(ls -A "$shared" | LC_ALL=C sort | tr '\n' ' ')" = "$( (ls -A "$tmp/export"; echo notes.txt) | LC_ALL=C sort | tr '\n' ' ')" ] ||
  fail "the folder holds $(ls -A "$shared" | tr '\n' ' ')"
[ "$(cat "$shared/notes.txt")" = "tyres in the garage" ] || fail "the other file changed"
cmp -s "$shared/fuel.csv" "$tmp/export/fuel.csv" || fail "fuel.csv is not the new export's"
vantorel --import "$shared" --store "$tmp/d.db"
[ "$rc" -eq 0 ] || fail "an import of the folder after the next export exited $rc"

case="a table of our own an earlier export wrote, now without records, goes from a folder that holds other files"
printf 'Vehicle,Vehicle key,Reminder number,What,Every distance,Every months,Last done,Last odometer,Done by,Notes\r\n' >"$shared/reminders.csv"
vantorel --export "$shared" --force --store "$tmp/a.db"
[ "$rc" -eq 0 ] || fail "the export exited $rc"
[ -e "$shared/reminders.csv" ] && fail "the earlier export's reminders.csv is still there"
[ "$(ls -A "$shared" | LC_ALL=C sort | tr '\n' ' ')" = "$( (ls -A "$tmp/export"; echo notes.txt) | LC_ALL=C sort | tr '\n' ' ')" ] ||
  fail "the folder holds $(ls -A "$shared" | tr '\n' ' ')"

case="formula-safe cells"
csv="$tmp/export/vehicles.csv"
grep -q "'=cmd|' /C calc'!A0" "$csv" || fail "a formula is not written as text"
grep -q "'+1 555 0101" "$csv" || fail "a leading + is not written as text"
grep -q "'-5.00" "$tmp/export/fuel.csv" || fail "a leading - is not written as text"
grep -q "''tick" "$tmp/export/fuel.csv" || fail "a leading apostrophe is not kept apart"
# No cell of any file begins a formula.
if grep -hE '(^|,)"?[=+@-]' "$tmp"/export/*.csv >/dev/null; then fail "a cell begins like a formula"; fi
head -c 3 "$csv" | grep -q $'\xef\xbb\xbf' && fail "a byte-order mark"
head -n 1 "$csv" | grep -q $'\r$' || fail "rows do not end with CRLF"

case="export will not replace files"
before=$(sum "$tmp/export/fuel.csv")
vantorel --restore "$fixtures/../../scenarios/vehicles/fixtures/three_vehicles.jsonl" --store "$tmp/three.db"
vantorel --export "$tmp/export" --store "$tmp/three.db"
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
grep -q 'vehicles.csv exists; nothing was written (--force replaces it)' "$tmp/err" || fail "no message naming the file"
[ "$(sum "$tmp/export/fuel.csv")" = "$before" ] || fail "a file was replaced"
vantorel --export "$tmp/export" --force --store "$tmp/three.db"
[ "$rc" -eq 0 ] || fail "--force: exit code $rc"
[ "$(grep -c '' "$tmp/export/fuel.csv")" -eq 5 ] || fail "--force did not replace fuel.csv"
ls -A "$tmp/export" | grep -q '\.part$' && fail "files left beside the export"

case="the export's folder is private whatever the umask"
(umask 000 && timeout 60 "$exe" --export "$tmp/open/x" --store "$tmp/three.db" >"$tmp/out" 2>"$tmp/err")
[ "$(stat -c %a "$tmp/open")/$(stat -c %a "$tmp/open/x")" = "700/700" ] ||
  fail "folders made $(stat -c %a "$tmp/open")/$(stat -c %a "$tmp/open/x"), not 700"

case="a failed export leaves nothing behind"
# What an export killed half-way left beside its folder is taken away.
mkdir -p "$tmp/fails/.again.part-ABCDEF"
echo "an earlier export killed half-way" >"$tmp/fails/.again.part-ABCDEF/fuel.csv"
vantorel --export "$tmp/fails/again" --store "$tmp/three.db"
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ "$(ls -A "$tmp/fails")" = "again" ] || fail "left in the folder: $(ls -A "$tmp/fails")"
# A folder that holds other things too: the write that fails takes its
# files away again.
mkdir -p "$tmp/mixed/fuel.csv" && touch "$tmp/mixed/fuel.csv/keep" "$tmp/mixed/notes.txt"
vantorel --export "$tmp/mixed" --force --store "$tmp/three.db"
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
ls -A "$tmp/mixed" | grep -q '\.part$' && fail "files left beside the export: $(ls -A "$tmp/mixed")"
[ -e "$tmp/mixed/fuel.csv/keep" ] || fail "a folder of the user's was lost"

case="export of one vehicle"
vantorel --export "$tmp/ford" --vehicle 2 --store "$tmp/three.db"
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ "$(tail -n +2 "$tmp/ford/fuel.csv" | cut -d, -f1 | sort -u)" = "Ford  XYZ 9" ] || fail "not only Ford's fuel"
[ "$(grep -c '' "$tmp/ford/vehicles.csv")" -eq 2 ] || fail "not only Ford in vehicles.csv"
vantorel --export "$tmp/nobody" --vehicle 9 --store "$tmp/three.db"
[ "$rc" -eq 1 ] && grep -q 'no vehicle has the key "9"' "$tmp/err" || fail "an unknown key was not refused"
[ -e "$tmp/nobody/fuel.csv" ] && fail "files were written for an unknown key"

case="a damaged record: every other one exported, the damaged one named, a failure"
cp "$tmp/three.db" "$tmp/damaged.db"
# The first fill-up loses its last three bytes.
/usr/bin/python3 - "$tmp/damaged.db" >"$tmp/record" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
(table,) = c.execute("SELECT id FROM tables WHERE name = ?", ("Tarrowvindle_Fuel".encode("utf-16-le"),)).fetchone()
(record,) = c.execute("SELECT id FROM records WHERE table_id = ? ORDER BY id LIMIT 1", (table,)).fetchone()
c.execute("UPDATE records SET props = substr(props, 1, length(props) - 3) WHERE table_id = ? AND id = ?", (table, record))
c.commit()
print(record)
PY
vantorel --export "$tmp/damaged" --store "$tmp/damaged.db"
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
grep -q "^vantorel: damaged record left out of the export: table Tarrowvindle_Fuel, record $(cat "$tmp/record"), " \
  "$tmp/err" || fail "the damaged record is not named"
# The other three of the four fill-ups, under the header.
[ "$(grep -c '' "$tmp/damaged/fuel.csv")" -eq 4 ] || fail "not every sound fill-up exported"
grep -qx 'wrote .*/vehicles.csv: .*' "$tmp/out" || fail "the rest of the export was not written"

case="a bad row: nothing is imported"
before=$(sum "$tmp/three.db")
vantorel --import "$fixtures/fuelly_fillups.csv" --store "$tmp/three.db"
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
grep -q 'fuelly_fillups.csv: line 4: refused: fuelup_date "2023-02-30" is not a date' "$tmp/err" || fail "the line is not named"
grep -q 'nothing was imported' "$tmp/err" || fail "it does not say nothing was imported"
grep -qx 'rows refused: 1' "$tmp/out" || fail "no count of refused rows"
[ "$(sum "$tmp/three.db")" = "$before" ] || fail "the store changed"

case="dates no row settles need --date-order"
printf 'Date,Odometer,FuelConsumed,Cost\r\n2/3/2023,1,1,1\r\n4/5/2023,2,1,1\r\n' >"$tmp/ambiguous.csv"
vantorel --import "$tmp/ambiguous.csv" --vehicle 1 --store "$tmp/three.db"
[ "$rc" -eq 1 ] && grep -q 'line 3: refused: date "4/5/2023" may be month first or day first, and no row of the file settles which; say which with --date-order' "$tmp/err" ||
  fail "an ambiguous date was not refused with its line"
[ "$(sum "$tmp/three.db")" = "$before" ] || fail "the store changed"

case="dry run"
vantorel --import "$fixtures/lubelogger_fuel.csv" --vehicle 1 --date-order mdy --dry-run --store "$tmp/three.db"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -qx 'would add: 3 fuel entries' "$tmp/out" || fail "it does not say what it would add"
[ "$(sum "$tmp/three.db")" = "$before" ] || fail "the store changed"
vantorel --import "$fixtures/fuelly_metric.csv" --dry-run --store "$tmp/none.db"
[ "$rc" -eq 0 ] || fail "into a missing store: exit code $rc"
grep -qx 'would add: 2 vehicles, 2 fuel entries' "$tmp/out" || fail "into a missing store: not what it would add"
grep -q 'line 3: the vehicle "The family camper van of 2019" is named "The family camper va"' "$tmp/err" ||
  fail "no warning for the cut name"
[ -e "$tmp/none.db" ] && fail "a dry run made a store"

case="another tracker's file"
vantorel --import="$fixtures/lubelogger_fuel.csv" --vehicle=1 --date-order=mdy --store "$tmp/three.db"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -qx 'read .*lubelogger_fuel.csv as LubeLogger fuel records' "$tmp/out" || fail "the format is not named"
grep -qx 'rows read: 3' "$tmp/out" && grep -qx 'added: 3 fuel entries' "$tmp/out" || fail "no summary"
vantorel --dump --store "$tmp/three.db"
grep -qF '[[1,"i4",1005],[2,"text","12345"],[3,"text","10.5"],[4,"text","Gallon"],[5,"text","3.500"],[6,"text","36.75"],[7,"text",""],[8,"text","Filled up at \"Joe'"'"'s\", pump 4; tags: road trip"],[9,"text","1005"],[10,"filetime","2023-01-15T00:00:00.0000000"],[11,"text","01/15/2023"],[12,"text","Honda  ABC 123"],[13,"text","1"]]' "$tmp/out" ||
  fail "the first fill-up is not stored as the form would store it"

case="a file that is not one we read"
printf 'When,Where\n1,2\n' >"$tmp/other.csv"
vantorel --import "$tmp/other.csv" --store "$tmp/three.db"
[ "$rc" -eq 1 ] && grep -q 'other.csv: line 1: the header "When,Where" is not one of a file Vantorel reads' "$tmp/err" ||
  fail "not refused by its header"
vantorel --import "$tmp/missing.csv" --store "$tmp/three.db"
[ "$rc" -eq 1 ] && grep -q 'missing.csv does not exist' "$tmp/err" || fail "a missing file"
head -c $((65 * 1024 * 1024)) /dev/zero | tr '\0' 'x' >"$tmp/huge.csv"
vantorel --import "$tmp/huge.csv" --store "$tmp/three.db"
[ "$rc" -eq 1 ] && grep -q 'larger than 64 MiB' "$tmp/err" || fail "a huge file"
[ "$(sum "$tmp/three.db")" != "$before" ] || fail "the store should hold the LubeLogger import"

case="the same file again adds nothing"
vantorel --import "$fixtures/fuelly_web_imperial.csv" --store "$tmp/again.db"
[ "$rc" -eq 0 ] && grep -qx 'added: 1 vehicle, 3 fuel entries' "$tmp/out" || fail "the first import"
sum "$tmp/again.db" >"$tmp/again.sum"
vantorel --import "$fixtures/fuelly_web_imperial.csv" --dry-run --store "$tmp/again.db"
grep -qx 'would add: nothing' "$tmp/out" && grep -qx 'already there: 3 fuel entries' "$tmp/out" ||
  fail "the dry run does not count what is there"
vantorel --import "$fixtures/fuelly_web_imperial.csv" --store "$tmp/again.db"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -qx 'added: nothing' "$tmp/out" && grep -qx 'already there: 3 fuel entries' "$tmp/out" &&
  grep -qx 'vehicles found: "Tacoma  "' "$tmp/out" || fail "not counted as already there"

case="a file with no record fails"
printf 'Date,Odometer,FuelConsumed,Cost\r\n' >"$tmp/header-only.csv"
vantorel --import "$tmp/header-only.csv" --vehicle 1 --store "$tmp/three.db"
[ "$rc" -eq 1 ] && grep -q 'holds no record that can be imported' "$tmp/err" || fail "exit code $rc"
printf '\r\n\r\nWhen,Where\r\n\x01\xff,2\r\n' >"$tmp/odd.csv"
vantorel --import "$tmp/odd.csv" --store "$tmp/three.db"
[ "$rc" -eq 1 ] && grep -q 'odd.csv: line 3: the header "When,Where" is not one' "$tmp/err" || fail "not the header's line"

case="LubeLogger's shared header needs --log"
vantorel --import "$fixtures/lubelogger_service_en-US.csv" --vehicle 1 --store "$tmp/three.db"
[ "$rc" -eq 1 ] && grep -q 'say which with --log repairs, maintenance or expenses' "$tmp/err" || fail "not refused"
vantorel --import "$fixtures/lubelogger_service_en-US.csv" --vehicle 1 --log repairs --dry-run --store "$tmp/three.db"
[ "$rc" -eq 0 ] && grep -qx 'would add: 2 repairs' "$tmp/out" || fail "--log repairs"

case="a dry run writes nothing: an older store stays as it is, one that cannot be written is previewed"
vantorel --restore "$fixtures/../../scenarios/vehicles/fixtures/three_vehicles.jsonl" --store "$tmp/old.db"
python3 - "$tmp/old.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
DROP INDEX records_by_vehicle; DROP INDEX records_by_number;
ALTER TABLE records DROP COLUMN vehicle; ALTER TABLE records DROP COLUMN number;
ALTER TABLE tables DROP COLUMN vehicle_name; ALTER TABLE tables DROP COLUMN vehicle_key;
ALTER TABLE tables DROP COLUMN number; PRAGMA user_version = 1;""")
db.execute("VACUUM")
db.close()
PY
old=$(sum "$tmp/old.db")
vantorel --import "$fixtures/fuelly_web_imperial.csv" --dry-run --store "$tmp/old.db"
[ "$rc" -eq 0 ] && grep -qx 'would add: 1 vehicle, 3 fuel entries' "$tmp/out" || fail "format 1: exit code $rc"
[ "$(sum "$tmp/old.db")" = "$old" ] || fail "the format-1 store changed"
[ -e "$tmp/old.db-wal" ] && fail "a log was made beside the format-1 store"
chmod 0400 "$tmp/old.db"
vantorel --import "$fixtures/fuelly_web_imperial.csv" --dry-run --store "$tmp/old.db"
[ "$rc" -eq 0 ] || fail "read-only: exit code $rc"
[ "$(sum "$tmp/old.db")" = "$old" ] || fail "the read-only store changed"

case="a failed import into a new store leaves no store"
vantorel --import "$fixtures/fuelly_fillups.csv" --store "$tmp/new/folder/store.db"
[ "$rc" -eq 1 ] || fail "exit code $rc"
[ -e "$tmp/new" ] && fail "left behind: $(find "$tmp/new")"

case="a folder member that cannot be read refuses the import"
mkdir -p "$tmp/member"
cp "$tmp/export/vehicles.csv" "$tmp/member/"
ln -s "$tmp/nowhere.csv" "$tmp/member/fuel.csv"
vantorel --import "$tmp/member" --store "$tmp/member.db"
[ "$rc" -eq 1 ] && grep -q 'fuel.csv is a link to nothing' "$tmp/err" || fail "the member is not named"
[ -e "$tmp/member.db" ] && fail "a store was made"

case="a spreadsheet's Unicode Text and an unknown encoding"
vantorel --import "$fixtures/resaved_lubelogger_utf16.txt" --vehicle 1 --volume-unit liter --dry-run --store "$tmp/three.db"
[ "$rc" -eq 0 ] && grep -qx 'read .*resaved_lubelogger_utf16.txt as LubeLogger fuel records (UTF-16 (little-endian))' "$tmp/out" ||
  fail "UTF-16: exit code $rc"
grep -q 'fuel unit taken: Liter' "$tmp/out" || fail "the unit taken is not named"
vantorel --import "$fixtures/resaved_lubelogger_cp1252.csv" --vehicle 1 --dry-run --store "$tmp/three.db"
grep -q 'the file is not UTF-8; read as Windows-1252 (--encoding names another)' "$tmp/err" || fail "no warning for the guess"
vantorel --import "$fixtures/resaved_lubelogger_cp1252.csv" --encoding utf-8 --vehicle 1 --dry-run --store "$tmp/three.db"
[ "$rc" -eq 1 ] && grep -q 'line 2: the text is not valid UTF-8' "$tmp/err" || fail "--encoding utf-8 is not held to"
grep -q $'\xe9' "$tmp/err" && fail "raw bytes in the message"

[ "$failures" -eq 0 ] && echo "export and import: all cases passed"
exit $((failures > 0))
