#!/usr/bin/env bash
# vantorel --report as a user meets it: the real executable on a store
# restored from a fixture, the page it writes opened in headless Chromium,
# and what the browser shows read back from the DOM it renders. The expected
# figures were worked out by hand from the fixture; see the comments.
# Usage: report.sh VANTOREL FIXTURE
set -u
exe=$1
fixture=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/browser.sh"
command -v chromium >/dev/null || { echo "no chromium: skipped"; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR"
# A plain terminal: no display at all.
unset VANTOREL_STORE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CONFIG_HOME LC_ALL LC_MEASUREMENT
export VANTOREL_TODAY=2025-12-20

failures=0
fail() {
  echo "FAIL ($case): $*"
  [ -f "$tmp/err" ] && echo "  stderr: $(head -c 600 "$tmp/err")"
  failures=$((failures + 1))
}

vantorel() {
  timeout 60 "$exe" "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
}

# facts PAGE: what the browser shows of the page, one fact a line
# (report_dom.py); fails the case when the page logs to the console.
facts() {
  browser "$tmp/profile" --enable-logging=stderr --v=0 --dump-dom "file://$1" >"$tmp/dom.html" 2>"$tmp/browser.log" ||
    fail "the browser did not load the page: $(tail -n 3 "$tmp/browser.log")"
  if console_messages "$tmp/browser.log" >"$tmp/console"; then
    fail "console messages: $(head -c 600 "$tmp/console")"
  fi
  /usr/bin/python3 "$here/report_dom.py" "$tmp/dom.html" >"$tmp/facts"
}

# expect_facts < LINES: each line must be one the browser shows.
expect_facts() {
  local line
  while IFS= read -r line; do
    [ -z "$line" ] || [ "${line:0:1}" = "#" ] && continue
    grep -qFx -- "$line" "$tmp/facts" || fail "not shown: $line"
  done
}

"$exe" --restore "$fixture" --store "$tmp/store.db" 2>"$tmp/err" || { echo "FAIL: restore: $(cat "$tmp/err")"; exit 1; }

case="the console check sees a console message"
printf '<!DOCTYPE html><script>console.error("boom")</script>' >"$tmp/noisy.html"
browser "$tmp/profile" --enable-logging=stderr --v=0 --dump-dom "file://$tmp/noisy.html" >/dev/null 2>"$tmp/browser.log"
console_messages "$tmp/browser.log" >/dev/null || fail "the console message was not seen"

case="the whole store"
vantorel --report --economy mpg --distance mi --store "$tmp/store.db" --out "$tmp/report.html"
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ "$(cat "$tmp/out")" = "$tmp/report.html" ] || fail "standard output does not name the file: $(cat "$tmp/out")"
[ -s "$tmp/err" ] && fail "something on standard error"
# Self-contained: nothing to fetch, nothing to run.
grep -qiE '<script|<link|<iframe|<img|(src|href) *=|url\((["'"'"'])?https?:' "$tmp/report.html" &&
  fail "the page refers to something outside it"
iconv -f UTF-8 -t UTF-8 "$tmp/report.html" >/dev/null || fail "not UTF-8"
facts "$tmp/report.html"
expect_facts <<'FACTS'
units: The odometers count miles (mi); fuel economy is in mpg, fuel in US gallons; a stored gallon is a US gallon (3.785411784 liters).
# The Honda fills up in gallons. 2025-01-05 at 10000 is the first full
# fill-up; 2025-01-20: 300 / 12 = 25.00; 2025-02-10: 360 / 12 = 30.00;
# 2025-02-25 at 10500 is below the personal trip's 10750 of 2025-02-14 (the
# trip, from 10700, agrees with the readings before it): skipped, its 11
# gallons carried on; 2025-03-15 has amount "abc", so that span has no
# economy, but its 11100 is the next one's start: 2025-04-01: 300 / 15 =
# 20.00. Average (300 + 360 + 300) / (12 + 12 + 15) = 960 / 39 = 24.615.
vehicle 1: Honda  ABC 123
vehicle 1 fuel average: 24.62 mpg
vehicle 1 fuel best: 30.00 mpg
vehicle 1 fuel worst: 20.00 mpg
vehicle 1 fuel fill-up: 2025-01-05 | 10000 |  | 10.00 |  | 3.00 | 30.00 | Vendor |
vehicle 1 fuel fill-up: 2025-01-20 | 10300 | 300 | 12.00 | 25.00 | 3.10 | 37.20 | Vendor |
vehicle 1 fuel fill-up: 2025-02-10 | 10660 | 360 | 12.00 | 30.00 | 3.20 | 38.40 | Vendor |
vehicle 1 fuel fill-up: 2025-02-25 | 10500 |  | 11.00 |  | 3.20 | 35.20 | Vendor | odometer "10500" is below "10750" of 2025-02-14 before it; its fuel counts in the next full fill-up's economy [skipped]
vehicle 1 fuel fill-up: 2025-03-15 | 11100 |  |  |  | 3.00 |  | Vendor | amount "abc" is not a number [skipped]
vehicle 1 fuel fill-up: 2025-04-01 | 11400 | 300 | 15.00 | 20.00 | 3.30 | 49.50 | Vendor |
vehicle 1 fuel skipped: 2025-02-25: odometer "10500" is below "10750" of 2025-02-14 before it
vehicle 1 fuel skipped: 2025-03-15: amount "abc" is not a number
# Per year: the spans' 960 miles on 39 gallons; 60 gallons bought (10 + 12 +
# 12 + 11 + 15) for 190.30: 3.17 a gallon.
vehicle 1 fuel year: 2025 | 960 | 60.00 | 24.62 | 3.17
# Costs by month: fuel, repair, maintenance, other expenses, total; trips'
# mileage is not among them. 2025-01: fuel 30.00 + 37.20, repair 120.00.
# 2025-02: fuel 38.40 + 35.20 (the skipped fill-up cost all the same),
# maintenance 45.50. 2025-03: the repair of "$40" read as 40, other 15; the
# fill-up of "abc" has no total and no amount to compute one from.
# 2025-04: fuel 49.50.
vehicle 1 costs month: 2025-01 | 67.20 | 120.00 | 0.00 | 0.00 | 187.20
vehicle 1 costs month: 2025-02 | 73.60 | 0.00 | 45.50 | 0.00 | 119.10
vehicle 1 costs month: 2025-03 | 0.00 | 40.00 | 0.00 | 15.00 | 55.00
vehicle 1 costs month: 2025-04 | 49.50 | 0.00 | 0.00 | 0.00 | 49.50
vehicle 1 costs year: 2025 | 190.30 | 160.00 | 45.50 | 15.00 | 410.80
vehicle 1 costs total-cost: 410.80
# The readings kept, of every log, run from 9800 (the 2024 trip) to 11400:
# 410.80 / 1600 = 0.257.
vehicle 1 costs distance-driven: 1600 mi (odometer 9800 to 11400)
vehicle 1 costs cost-per-distance: 0.26
vehicle 1 costs read-as: 2025-03-03: Repair total cost "$40" is read as 40
# Trips: 2024 one business trip of 100 for 45.00; 2025 business 80 + 120 =
# 200 for 40.00 + 60.00, personal 50 without mileage; the trip from 11300 to
# 11250 goes backwards.
vehicle 1 trips year: 2024 | 100 | 45.00 | 0 | 0.00
vehicle 1 trips year: 2025 | 200 | 100.00 | 50 | 0.00
vehicle 1 trips mileage: 2024-12-15 | Year-end delivery | 9800 | 9900 | 100 | 0.45 | 45.00
vehicle 1 trips mileage: 2025-01-10 | Client visit | 10100 | 10180 | 80 | 0.50 | 40.00
vehicle 1 trips mileage: 2025-03-05 | Site survey | 10950 | 11070 | 120 | 0.50 | 60.00
vehicle 1 trips skipped: 2025-03-28: the odometer goes backwards, from "11300" to "11250"
# What is due on 2025-12-20; the unchecked insurance-due date is not there.
vehicle 1 due: 2025-12-01 | Inspection | 19 days overdue [overdue]
vehicle 1 due: 2025-12-30 | Next oil change | in 10 days
vehicle 1 due: 2026-01-10 | Insurance expires | in 21 days
vehicle 1 due: 2026-02-10 | Next service | in 52 days
vehicle 1 due: 2026-03-15 | Registration expires | in 85 days
vehicle 1 fuel charts: 1
vehicle 1 costs charts: 1
vehicle 1 trips charts: 1
# The Ford has liters and gallons, in US gallons: 40 liters are 10.567.
# 600 / 10.567 = 56.78; 757 / 10 = 75.70; average 1357 / 20.567 = 65.98;
# 1.60 a liter is 6.06 a gallon.
vehicle 2: Ford  XYZ 9
vehicle 2 fuel average: 65.98 mpg
vehicle 2 fuel best: 75.70 mpg
vehicle 2 fuel worst: 56.78 mpg
vehicle 2 fuel fill-up: 2025-05-15 | 50600 | 600 | 10.57 | 56.78 | 6.06 | 64.00 | Vendor |
vehicle 2 fuel fill-up: 2025-06-01 | 51357 | 757 | 10.00 | 75.70 | 4.00 | 40.00 | Vendor |
vehicle 2 costs month: 2025-05 | 124.00 | 80.00 | 0.00 | 0.00 | 204.00
vehicle 2 due: 2025-12-20 | Emission test | today
vehicle 2 fuel charts: 1
vehicle 2 costs charts: 1
# The third vehicle's name is shown as typed, markup characters and all.
vehicle 3: Kia & <Sons>  K 1
vehicle 3 due: 2026-01-19 | Insurance expires | in 30 days
FACTS
grep -q "Insurance due" "$tmp/facts" && fail "an unchecked key date is shown"
grep -q "Emission test | 2025-12-21\|2025-12-21 | Emission" "$tmp/facts" && fail "a key date of an older record is shown"
grep -q "^damaged" "$tmp/facts" && fail "damage told of a sound store"

case="the units of the locale, and of the preferences file"
# The C locale is metric: the Honda's 39 gallons are 147.63 liters for its
# 960 km, 15.38 l/100km; the Ford's 77.854 liters for 1357 km, 5.74.
LC_ALL=C.UTF-8 vantorel --report --store "$tmp/store.db" --out "$tmp/metric.html"
[ "$rc" -eq 0 ] || fail "exit code $rc"
facts "$tmp/metric.html"
expect_facts <<'FACTS'
units: The odometers count kilometers (km); fuel economy is in l/100km, fuel in liters; a stored gallon is a US gallon (3.785411784 liters).
vehicle 1 fuel average: 15.38 l/100km
vehicle 2 fuel average: 5.74 l/100km
vehicle 1 costs cost-per-distance: 0.26
FACTS
# The measurement system alone (bash itself need not know the locale).
LC_MEASUREMENT=en_US.UTF-8 vantorel --report --store "$tmp/store.db" --out "$tmp/us.html"
facts "$tmp/us.html"
expect_facts <<<'vehicle 1 fuel average: 24.62 mpg'
# The window's choice, kept in the preferences file, and the command line
# over it: the Ford's 1357 km on 77.854 liters are 17.43 km/l.
mkdir -p "$tmp/config/vantorel"
printf '[report]\neconomy=km/l\ndistance=km\n' >"$tmp/config/vantorel/vantorel.conf"
LC_MEASUREMENT=en_US.UTF-8 XDG_CONFIG_HOME="$tmp/config" vantorel --report --store "$tmp/store.db" --out "$tmp/saved.html"
facts "$tmp/saved.html"
expect_facts <<<'vehicle 2 fuel average: 17.43 km/l'
LC_ALL=C.UTF-8 XDG_CONFIG_HOME="$tmp/config" vantorel --report --economy mpg-uk --distance mi --store "$tmp/store.db" \
  --out "$tmp/uk.html"
facts "$tmp/uk.html"
# 757 miles on 10 US gallons, 8.327 UK gallons: 90.91.
expect_facts <<<'vehicle 2 fuel best: 90.91 mpg-uk'

case="far-apart dates: one table row per month with costs"
{
  head -n 3 "$fixture"
  printf '%s\n' '{"table":"Tarrowvindle_Repair"}'
  n=0
  for d in 2003-01-15 9999-12-31; do
    n=$((n + 1))
    printf '{"props":[[1,"i4",%s],[2,"text",""],[3,"text","G"],[4,"text","R"],[5,"text","10"],[6,"text",""],[7,"text","1"],[8,"filetime","%sT12:00:00.0000000"],[9,"text",""],[10,"text","Honda  ABC 123"],[11,"text","1"]]}\n' "$n" "$d"
  done
  printf '%s\n' '{"table":"Tarrowvindle_Fuel"}'
  for d in 2003-01-05 9999-12-31; do
    n=$((n + 1))
    printf '{"props":[[1,"i4",%s],[2,"text","1000"],[3,"text","10"],[4,"text","Liter"],[5,"text","1.50"],[6,"text","15.00"],[7,"text","V"],[8,"text",""],[9,"text","1"],[10,"filetime","%sT10:00:00.0000000"],[11,"text",""],[12,"text","Honda  ABC 123"],[13,"text","1"]]}\n' "$n" "$d"
  done
} >"$tmp/far.jsonl"
"$exe" --restore "$tmp/far.jsonl" --store "$tmp/far.db" 2>"$tmp/err" || fail "restore: $(cat "$tmp/err")"
vantorel --report --store "$tmp/far.db" --out "$tmp/far.html"
[ "$rc" -eq 0 ] || fail "exit code $rc"
facts "$tmp/far.html"
expect_facts <<'FACTS'
vehicle 1 costs month: 2003-01 | 15.00 | 10.00 | 0.00 | 0.00 | 25.00
vehicle 1 costs month: 9999-12 | 15.00 | 10.00 | 0.00 | 0.00 | 25.00
vehicle 1 fuel charts: 1
FACTS
[ "$(grep -c 'costs month:' "$tmp/facts")" = 2 ] || fail "not one row per month with costs"

case="texts XML cannot carry: shown marked, not dropped"
{
  head -n 2 "$fixture"
  printf '%s\n' '{"props":[[1,"i4",1],[2,"text","Van\u0001X\ud800Y\uffff"],[3,"text","P"],[4,"text",""],[5,"text",""],[6,"text",""],[7,"text",""],[8,"text",""],[9,"text",""],[10,"text","1"],[11,"filetime","2026-03-15T08:30:00.0000000"],[12,"filetime","2026-01-10T17:45:00.0000000"],[13,"text","Van\u0001X\ud800Y\uffff  P"]]}'
  printf '%s\n' '{"table":"Tarrowvindle_Fuel"}'
  printf '%s\n' '{"props":[[1,"i4",1],[2,"text","1000"],[3,"text","40"],[4,"text","Liter"],[5,"text","1.5"],[6,"text",""],[7,"text","Gas\u0002Co"],[8,"text",""],[9,"text","1"],[10,"filetime","2025-01-01T10:00:00.0000000"],[11,"text",""],[12,"text","Van\u0001X\ud800Y\uffff  P"],[13,"text","1"]]}'
} >"$tmp/odd.jsonl"
"$exe" --restore "$tmp/odd.jsonl" --store "$tmp/odd.db" 2>"$tmp/err" || fail "restore: $(cat "$tmp/err")"
vantorel --report --store "$tmp/odd.db" --out "$tmp/odd.html"
[ "$rc" -eq 0 ] || fail "exit code $rc"
facts "$tmp/odd.html"
# 40 × 1.5 = 60.00, the total the fuel form computes.
expect_facts <<'FACTS'
vehicle 1: Van�X�Y�  P
vehicle 1 fuel fill-up: 2025-01-01 | 1000 |  | 40.00 |  | 1.50 | 60.00 | Gas�Co |
FACTS

case="a damaged record: the page all the same, the record named, a failure"
cp "$tmp/store.db" "$tmp/damaged.db"
# The Honda's first fill-up loses its last three bytes.
/usr/bin/python3 - "$tmp/damaged.db" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
(table,) = c.execute("SELECT id FROM tables WHERE name = ?", ("Tarrowvindle_Fuel".encode("utf-16-le"),)).fetchone()
(record,) = c.execute("SELECT id FROM records WHERE table_id = ? ORDER BY id LIMIT 1", (table,)).fetchone()
c.execute("UPDATE records SET props = substr(props, 1, length(props) - 3) WHERE table_id = ? AND id = ?", (table, record))
c.commit()
print(record, file=open(sys.argv[1] + ".record", "w"))
PY
vantorel --report --economy mpg --distance mi --store "$tmp/damaged.db" --out "$tmp/damaged.html"
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
grep -qF "damaged record left out of the report: table Tarrowvindle_Fuel, record $(cat "$tmp/damaged.db.record")," \
  "$tmp/err" || fail "the damaged record is not named"
facts "$tmp/damaged.html"
# The first fill-up gone, 2025-01-20 is the first reading.
expect_facts <<'FACTS'
damaged: 1 record of the store could not be read: no figure here holds them (vantorel --dump names them).
vehicle 1 fuel fill-up: 2025-01-20 | 10300 |  | 12.00 |  | 3.10 | 37.20 | Vendor |
vehicle 2: Ford  XYZ 9
FACTS

case="one vehicle, one quarter"
vantorel --report --economy mpg --distance mi --vehicle 1 --from 2025-01-01 --to 2025-03-31 --store "$tmp/store.db" --out "$tmp/quarter.html"
[ "$rc" -eq 0 ] || fail "exit code $rc"
facts "$tmp/quarter.html"
# 2025-01-20: 25.00 and 2025-02-10: 30.00 are the quarter's: 660 / 24.
expect_facts <<'FACTS'
vehicle 1 fuel average: 27.50 mpg
vehicle 1 costs year: 2025 | 140.80 | 160.00 | 45.50 | 15.00 | 361.30
FACTS
grep -q "^vehicle 2" "$tmp/facts" && fail "another vehicle is in it"
grep -v " due: " "$tmp/facts" | grep -q "2024-12\|2025-04" && fail "entries outside the period are in it"

case="printed, each vehicle on pages of its own"
# The fixture's three vehicles without their records: all of them would fit
# on one sheet.
head -n 5 "$fixture" >"$tmp/vehicles.jsonl"
"$exe" --restore "$tmp/vehicles.jsonl" --store "$tmp/vehicles.db" 2>"$tmp/err" || fail "restore: $(cat "$tmp/err")"
vantorel --report --store "$tmp/vehicles.db" --out "$tmp/vehicles.html"
browser "$tmp/profile" --no-pdf-header-footer --print-to-pdf="$tmp/vehicles.pdf" "file://$tmp/vehicles.html" 2>/dev/null
# The page tree's count of pages.
pages=$(grep -ao '/Count [0-9]*' "$tmp/vehicles.pdf" | head -n 1 | cut -d' ' -f2)
[ "$pages" = 3 ] || fail "printed on ${pages:-no} pages, expected 3"

case="--out -: the page on standard output"
mkdir -p "$tmp/here"
(cd "$tmp/here" && timeout 60 "$exe" --report --economy mpg --distance mi --store "$tmp/store.db" --out - >"$tmp/out" 2>"$tmp/err")
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
cmp -s "$tmp/out" "$tmp/report.html" || fail "standard output is not the page --out FILE writes"
[ -s "$tmp/err" ] && fail "something on standard error"
[ -n "$(ls -A "$tmp/here")" ] && fail "a file was made: $(ls -A "$tmp/here")"

case="XDG_RUNTIME_DIR unset, as under cron or sudo: nothing on standard error"
timeout 60 env -u XDG_RUNTIME_DIR "$exe" --report --store "$tmp/store.db" --out "$tmp/unset.html" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ -s "$tmp/err" ] && fail "something on standard error"

# last_lines PDF: the last line of text of each printed page, one a line.
last_lines() {
  pdftotext "$1" - | awk 'BEGIN { RS = "\f" } NF { n = split($0, l, "\n"); for (i = n; i > 0; i--) if (l[i] ~ /[^ ]/) break; print l[i] }'
}
# The page's headings, which must never end a printed page.
headings='^(What the records say|Fuel economy|Costs|Trips|What is due|Per year|Per month|Fill-ups|Business mileage log|Read as|Skipped)$'

case="printed: no heading alone at the foot of a page"
browser "$tmp/profile" --no-pdf-header-footer --print-to-pdf="$tmp/report.pdf" "file://$tmp/report.html" 2>/dev/null
if command -v pdftotext >/dev/null; then
  last_lines "$tmp/report.pdf" >"$tmp/last"
  [ -s "$tmp/last" ] || fail "no text read from the printed pages"
  grep -Ex "$headings" "$tmp/last" && fail "a page ends with a heading"
else
  echo "no pdftotext: the printed pages' text is not checked"
fi

case="printed: a long table's header on each of its pages"
# 150 fill-ups of 40 liters every 500 km, five days apart.
{
  head -n 3 "$fixture"
  printf '%s\n' '{"table":"Tarrowvindle_Fuel"}'
  for n in $(seq 150); do
    printf '{"props":[[1,"i4",%s],[2,"text","%s"],[3,"text","40"],[4,"text","Liter"],[5,"text","1.50"],[6,"text","60.00"],[7,"text","V"],[8,"text",""],[9,"text","%s"],[10,"filetime","%sT10:00:00.0000000"],[11,"text",""],[12,"text","Honda  ABC 123"],[13,"text","1"]]}\n' \
      "$n" $((10000 + n * 500)) "$n" "$(date -u -d "2020-01-01 + $((n * 5)) days" +%Y-%m-%d)"
  done
} >"$tmp/long.jsonl"
"$exe" --restore "$tmp/long.jsonl" --store "$tmp/long.db" 2>"$tmp/err" || fail "restore: $(cat "$tmp/err")"
vantorel --report --store "$tmp/long.db" --out "$tmp/long.html"
[ "$rc" -eq 0 ] || fail "exit code $rc"
facts "$tmp/long.html"
# 40 liters over 500 km: 8.00 l/100km for each of the 149 spans.
expect_facts <<<'vehicle 1 fuel average: 8.00 l/100km'
browser "$tmp/profile" --no-pdf-header-footer --print-to-pdf="$tmp/long.pdf" "file://$tmp/long.html" 2>/dev/null
if command -v pdftotext >/dev/null; then
  pages=$(grep -ao '/Count [0-9]*' "$tmp/long.pdf" | head -n 1 | cut -d' ' -f2)
  [ "${pages:-0}" -ge 3 ] || fail "the fill-ups did not run over pages ($pages)"
  # Every page with fill-up rows shows the table's header.
  pdftotext "$tmp/long.pdf" - | awk 'BEGIN { RS = "\f" } /\n202[0-2]-[0-9][0-9]-[0-9][0-9]\n/ && !/Odometer/ { print "page " NR }' \
    >"$tmp/headless"
  [ -s "$tmp/headless" ] && fail "fill-up rows without the header on $(paste -sd, "$tmp/headless")"
  last_lines "$tmp/long.pdf" | grep -Ex "$headings" && fail "a page ends with a heading"
fi

case="without --out: the cache folder, opened with the desktop's opener"
mkdir -p "$tmp/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened"\n' "$tmp" >"$tmp/bin/xdg-open"
chmod +x "$tmp/bin/xdg-open"
timeout 60 env PATH="$tmp/bin:$PATH" "$exe" --report --store "$tmp/store.db" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
page="$XDG_CACHE_HOME/vantorel/report.html"
[ -s "$page" ] || fail "no report in the cache folder"
[ "$(stat -c %a "$XDG_CACHE_HOME/vantorel")" = 700 ] || fail "the cache folder is open to others"
for _ in $(seq 50); do [ -s "$tmp/opened" ] && break; sleep 0.1; done
[ "$(cat "$tmp/opened" 2>/dev/null)" = "$page" ] || fail "the opener was not given the page"

case="reminders beside the key dates, the one moved on saying by which entry"
# The days worked out in due.sh. Van's reminder by distance has no day: its
# one reading gives no projection.
"$exe" --restore "$here/fixtures/reminders.jsonl" --store "$tmp/reminders.db" 2>"$tmp/err" || fail "restore: $(cat "$tmp/err")"
VANTOREL_TODAY=2026-12-25 vantorel --report --distance km --store "$tmp/reminders.db" --out "$tmp/reminders.html"
[ "$rc" -eq 0 ] || fail "exit code $rc"
facts "$tmp/reminders.html"
expect_facts <<'FACTS'
vehicle 1 due: 2026-12-01 | Tyre rotation at 55000 km; reached 2026-12-01 at 55000 km | 24 days overdue [overdue]
vehicle 1 due: 2027-01-15 | Brake fluid on 2027-01-15 | in 21 days
vehicle 1 due: 2027-02-01 | Oil change at 57000 km or 2027-03-01, whichever first; expected about 2027-02-01 | in 38 days
vehicle 1 due: 2027-04-03 | Timing belt at 59000 km; expected about 2027-04-03; done on 2026-11-20 at 54000 km (Maintenance 7001) | in 99 days
vehicle 2 due: not known yet | Oil change at 15000 km |
FACTS
[ "$(grep -c ' due: ' "$tmp/facts")" -eq 5 ] || fail "not the five reminders alone"

case="without an opener"
timeout 60 env PATH="$tmp/none" "$exe" --report --store "$tmp/store.db" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
grep -q "report.html" "$tmp/err" || fail "the message does not say where the report is"

# Failures: a message, exit code 1, and no page.
while IFS='|' read -r name today args message; do
  case=$name
  rm -f "$tmp/failed.html"
  # shellcheck disable=SC2086  # the arguments are split on purpose
  VANTOREL_TODAY=$today vantorel --report $args --out "$tmp/failed.html"
  [ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
  grep -qF -- "$message" "$tmp/err" || fail "expected the message: $message"
  [ -e "$tmp/failed.html" ] && fail "a page was written"
done <<CASES
no store|2025-12-20|--store $tmp/missing.db|there is no store "$tmp/missing.db"
no such vehicle|2025-12-20|--vehicle 9 --store $tmp/store.db|there is no vehicle with the key 9
today not a date|20.12.2025|--store $tmp/store.db|VANTOREL_TODAY is not a date
CASES
[ -e "$tmp/missing.db" ] && fail "a store was made where there was none"

case="a folder that is not there"
vantorel --report --store "$tmp/store.db" --out "$tmp/nowhere/report.html"
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
grep -q "cannot write" "$tmp/err" || fail "no message"

[ "$failures" -eq 0 ] && echo "report: all cases passed"
exit $((failures > 0))
