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

case="the files one at a time, vehicles first"
for file in vehicles fuel repairs maintenance expenses trips key-dates; do
  vantorel --import "$tmp/export/$file.csv" --store "$tmp/c.db"
  [ "$rc" -eq 0 ] || fail "$file.csv: exit code $rc"
done
vantorel --dump --store "$tmp/c.db"
cmp -s "$tmp/out" "$tmp/a.jsonl" || fail "the dump differs"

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

case="ambiguous dates need --date-order"
vantorel --import "$fixtures/lubelogger_fuel.csv" --vehicle 1 --store "$tmp/three.db"
[ "$rc" -eq 1 ] && grep -q 'line 3: refused: date "2/3/2023" may be month first or day first; say which with --date-order' "$tmp/err" ||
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
grep -q 'line 3: car_name cut to 20 characters' "$tmp/err" || fail "no warning for the cut name"
[ -e "$tmp/none.db" ] && fail "a dry run made a store"

case="another tracker's file"
vantorel --import="$fixtures/lubelogger_fuel.csv" --vehicle=1 --date-order=mdy --store "$tmp/three.db"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -qx 'read .*lubelogger_fuel.csv as LubeLogger fuel records' "$tmp/out" || fail "the format is not named"
grep -qx 'rows read: 3' "$tmp/out" && grep -qx 'added: 3 fuel entries' "$tmp/out" || fail "no summary"
vantorel --dump --store "$tmp/three.db"
grep -qF '[[1,"i4",1005],[2,"text","12345"],[3,"text","10.5"],[4,"text","Gallon"],[5,"text","3.500"],[6,"text","36.75"],[7,"text",""],[8,"text","Filled up at \"Joe'"'"'s\", pump 4"],[9,"text","1005"],[10,"filetime","2023-01-15T00:00:00.0000000"],[11,"text","01/15/2023"],[12,"text","Honda  ABC 123"],[13,"text","1"]]' "$tmp/out" ||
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

[ "$failures" -eq 0 ] && echo "export and import: all cases passed"
exit $((failures > 0))
