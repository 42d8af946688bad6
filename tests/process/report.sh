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
unset VANTOREL_STORE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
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
vantorel --report --store "$tmp/store.db" --out "$tmp/report.html"
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ "$(cat "$tmp/out")" = "$tmp/report.html" ] || fail "standard output does not name the file: $(cat "$tmp/out")"
[ -s "$tmp/err" ] && fail "something on standard error"
# Self-contained: nothing to fetch, nothing to run.
grep -qiE '<script|<link|<iframe|<img|(src|href) *=|url\((["'"'"'])?https?:' "$tmp/report.html" &&
  fail "the page refers to something outside it"
iconv -f UTF-8 -t UTF-8 "$tmp/report.html" >/dev/null || fail "not UTF-8"
facts "$tmp/report.html"
expect_facts <<'FACTS'
# The Honda fills up in gallons. 2025-01-05 at 10000 is the first reading;
# 2025-01-20: 300 / 12 = 25.00; 2025-02-10: 360 / 12 = 30.00; 2025-02-25 at
# 10500 goes backwards; 2025-03-15 has amount "abc" but its 11100 is the next
# one's start: 2025-04-01: 300 / 15 = 20.00. Average (300 + 360 + 300) /
# (12 + 12 + 15) = 960 / 39 = 24.615.
vehicle 1: Honda  ABC 123
vehicle 1 fuel average: 24.62 per gallon
vehicle 1 fuel best: 30.00 per gallon
vehicle 1 fuel worst: 20.00 per gallon
vehicle 1 fuel fill-up: 2025-01-05 | 10000 | first reading | 10.00 |  | 3.00
vehicle 1 fuel fill-up: 2025-01-20 | 10300 | 300 | 12.00 | 25.00 | 3.10
vehicle 1 fuel fill-up: 2025-02-10 | 10660 | 360 | 12.00 | 30.00 | 3.20
vehicle 1 fuel fill-up: 2025-04-01 | 11400 | 300 | 15.00 | 20.00 | 3.30
vehicle 1 fuel skipped: 2025-02-25: odometer "10500" is not past the previous fill-up's "10660"
vehicle 1 fuel skipped: 2025-03-15: amount "abc" reads as 0
# Costs by month: fuel, repair, maintenance, other expenses, trips, total.
# 2024-12: trip 45.00. 2025-01: fuel 30.00 + 37.20, repair 120.00, trip
# 40.00. 2025-02: fuel 38.40 + 35.20 (the backwards fill-up cost all the
# same), maintenance 45.50; the personal trip has no cost. 2025-03: the repair
# of "$40" is skipped, other 15, trip 60.00. 2025-04: fuel 49.50.
vehicle 1 costs month: 2024-12 | 0.00 | 0.00 | 0.00 | 0.00 | 45.00 | 45.00
vehicle 1 costs month: 2025-01 | 67.20 | 120.00 | 0.00 | 0.00 | 40.00 | 227.20
vehicle 1 costs month: 2025-02 | 73.60 | 0.00 | 45.50 | 0.00 | 0.00 | 119.10
vehicle 1 costs month: 2025-03 | 0.00 | 0.00 | 0.00 | 15.00 | 60.00 | 75.00
vehicle 1 costs month: 2025-04 | 49.50 | 0.00 | 0.00 | 0.00 | 0.00 | 49.50
vehicle 1 costs year: 2024 | 0.00 | 0.00 | 0.00 | 0.00 | 45.00 | 45.00
vehicle 1 costs year: 2025 | 190.30 | 120.00 | 45.50 | 15.00 | 100.00 | 470.80
vehicle 1 costs total-cost: 515.80
# Odometer readings of every log run from 9800 (the 2024 trip) to 11400:
# 515.80 / 1600 = 0.322.
vehicle 1 costs distance-driven: 1600 (odometer 9800 to 11400)
vehicle 1 costs cost-per-distance: 0.32
vehicle 1 costs skipped: 2025-03-03: Repair total cost "$40" reads as 0
# Trips: 2024 one business trip of 100 for 45.00; 2025 business 80 + 120 =
# 200 for 40.00 + 60.00, personal 50 without cost; the trip from 11300 to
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
# The Ford has liters and gallons: 10 gallons are 37.85 liters. 600 / 40 =
# 15.00; 757 / 37.854 = 20.00; average 1357 / 77.854 = 17.43; the price of
# 4.00 a gallon is 1.06 a liter.
vehicle 2: Ford  XYZ 9
note: This vehicle's fill-ups are in gallons and in liters: the gallons (US gallons, 3.785411784 liters each) are converted to liters.
vehicle 2 fuel average: 17.43 per liter
vehicle 2 fuel best: 20.00 per liter
vehicle 2 fuel worst: 15.00 per liter
vehicle 2 fuel fill-up: 2025-06-01 | 51357 | 757 | 37.85 | 20.00 | 1.06
vehicle 2 costs month: 2025-05 | 124.00 | 80.00 | 0.00 | 0.00 | 0.00 | 204.00
vehicle 2 due: 2025-12-20 | Emission test | today
vehicle 2 fuel charts: 1
vehicle 2 costs charts: 1
# The third vehicle's name is shown as typed, markup characters and all.
vehicle 3: Kia & <Sons>  K 1
vehicle 3 due: 2026-01-19 | Insurance expires | in 30 days
FACTS
grep -q "Insurance due" "$tmp/facts" && fail "an unchecked key date is shown"
grep -q "Emission test | 2025-12-21\|2025-12-21 | Emission" "$tmp/facts" && fail "a key date of an older record is shown"

case="one vehicle, one quarter"
vantorel --report --vehicle 1 --from 2025-01-01 --to 2025-03-31 --store "$tmp/store.db" --out "$tmp/quarter.html"
[ "$rc" -eq 0 ] || fail "exit code $rc"
facts "$tmp/quarter.html"
# 2025-01-20: 25.00 and 2025-02-10: 30.00 are the quarter's: 660 / 24.
expect_facts <<'FACTS'
vehicle 1 fuel average: 27.50 per gallon
vehicle 1 costs year: 2025 | 140.80 | 120.00 | 45.50 | 15.00 | 100.00 | 421.30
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
(cd "$tmp/here" && timeout 60 "$exe" --report --store "$tmp/store.db" --out - >"$tmp/out" 2>"$tmp/err")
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
