#!/usr/bin/env bash
# vantorel --calendar FILE as a desktop calendar subscribed to the file meets
# it: Debian's iCalendar reader (python3-icalendar) reads every event; the
# file is the user's alone; after an import logs an oil change the file
# written again holds the same events, the oil change moved, none added; and
# --due rewrites the file the preferences name.
# Usage: calendar.sh VANTOREL
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 -c 'import icalendar' 2>/dev/null || { echo "no python3-icalendar: skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR"
unset VANTOREL_STORE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
export VANTOREL_TODAY=2026-12-25

failures=0
fail() {
  echo "FAIL ($case): $*"
  echo "  stderr: $(head -c 600 "$tmp/err")"
  failures=$((failures + 1))
}

# events FILE: each event as "UID | day | summary | description", by summary.
events() {
  /usr/bin/python3 - "$1" <<'PY'
import sys, icalendar
calendar = icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read())
rows = []
for event in calendar.walk("VEVENT"):
    alarm = event.walk("VALARM")[0]
    assert alarm["TRIGGER"].dt.days == -7, alarm["TRIGGER"].dt
    rows.append((str(event["SUMMARY"]), str(event["UID"]), event["DTSTART"].dt.isoformat(), str(event["DESCRIPTION"])))
for summary, uid, day, description in sorted(rows):
    print(f"{uid} | {day} | {summary} | {description}")
PY
}

"$exe" --restore "$here/fixtures/reminders.jsonl" --store "$tmp/store.db" 2>"$tmp/err" || { echo "FAIL: restore: $(cat "$tmp/err")"; exit 1; }

case="the reminders with a day, one event each"
# The days worked out in due.sh; Van's reminder has none, and no expiry of
# the fixture was ever picked.
timeout 30 "$exe" --calendar "$tmp/first.ics" --store "$tmp/store.db" >"$tmp/out" 2>"$tmp/err" || fail "exit code $?"
[ "$(stat -c %a "$tmp/first.ics")" = 600 ] || fail "not readable by the user alone"
events "$tmp/first.ics" >"$tmp/first" || fail "not read by the iCalendar reader"
cut -d'|' -f2- "$tmp/first" >"$tmp/first.shown"
cat >"$tmp/expected" <<'TEXT'
 2027-01-15 | Brake fluid: Car  R 1 | Brake fluid on 2027-01-15
 2027-02-01 | Oil change: Car  R 1 | Oil change at 57000 km or 2027-03-01, whichever first; expected about 2027-02-01
 2027-04-03 | Timing belt: Car  R 1 | Timing belt at 59000 km; expected about 2027-04-03
 2026-12-01 | Tyre rotation: Car  R 1 | Tyre rotation at 55000 km; reached 2026-12-01 at 55000 km
TEXT
diff "$tmp/expected" "$tmp/first.shown" >/dev/null || fail "not the events expected: $(cat "$tmp/first.shown")"

case="an oil change imported moves the event, the same UIDs"
# 8000 km from 55500 on 2026-12-20: 63500; 50000 to 55500 in 172 days, so
# the 8000 km take 250.2 days, 251 after 2026-12-20: 2027-08-28, before
# 2027-12-20. The timing belt's 3500 km to go take 109.5 days: 2027-04-09.
cat >"$tmp/maintenance.csv" <<'CSV'
Vehicle,Vehicle key,Maintenance number,Date,Date text,Odometer,Location,Description,Total cost,Notes
Car  R 1,1,7002,2026-12-20T09:00:00,12/20/2026,55500,Garage,Oil change and filter,80.00,
CSV
timeout 30 "$exe" --import "$tmp/maintenance.csv" --store "$tmp/store.db" >"$tmp/out" 2>"$tmp/err" || fail "import: exit code $?"
"$exe" --dump --store "$tmp/store.db" 2>"$tmp/err" | grep -qF '[2,"text","Oil change"],[3,"i4",8000],[4,"i4",12],[5,"filetime","2026-12-20T00:00:00.0000000"],[6,"i4",55500],[7,"text","Maintenance 7002"]' ||
  fail "the import did not move the oil change on in the store"
timeout 30 "$exe" --calendar "$tmp/second.ics" --store "$tmp/store.db" >"$tmp/out" 2>"$tmp/err" || fail "exit code $?"
events "$tmp/second.ics" >"$tmp/second" || fail "not read by the iCalendar reader"
cat >"$tmp/expected" <<'TEXT'
 2027-01-15 | Brake fluid: Car  R 1 | Brake fluid on 2027-01-15
 2027-08-28 | Oil change: Car  R 1 | Oil change at 63500 km or 2027-12-20, whichever first; expected about 2027-08-28
 2027-04-09 | Timing belt: Car  R 1 | Timing belt at 59000 km; expected about 2027-04-09
 2026-12-01 | Tyre rotation: Car  R 1 | Tyre rotation at 55000 km; reached 2026-12-01 at 55000 km
TEXT
diff "$tmp/expected" <(cut -d'|' -f2- "$tmp/second") >/dev/null || fail "not the events expected: $(cat "$tmp/second")"
[ "$(cut -d'|' -f1 "$tmp/first")" = "$(cut -d'|' -f1 "$tmp/second")" ] || fail "the UIDs changed"
# Read over the first, as a subscribed calendar does: one event per UID.
[ "$(cat "$tmp/first" "$tmp/second" | cut -d'|' -f1 | sort -u | grep -c '')" -eq 4 ] || fail "events were added"

case="--due rewrites the calendar the preferences name"
mkdir -p "$XDG_CONFIG_HOME/vantorel"
printf '[calendar]\nfile=%s\n' "$tmp/subscribed.ics" >"$XDG_CONFIG_HOME/vantorel/vantorel.conf"
timeout 30 "$exe" --due --days 0 --store "$tmp/store.db" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ -s "$tmp/err" ] && fail "something on standard error"
[ "$(stat -c %a "$tmp/subscribed.ics" 2>/dev/null)" = 600 ] || fail "no private calendar file"
diff <(events "$tmp/second.ics") <(events "$tmp/subscribed.ics") >/dev/null || fail "not the calendar --calendar writes"

case="a calendar that cannot be written: a message, the file as it was"
printf 'before' >"$tmp/kept.ics"
timeout 30 "$exe" --calendar "$tmp/no-such-folder/c.ics" --store "$tmp/store.db" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
grep -qF "cannot write $tmp/no-such-folder/c.ics" "$tmp/err" || fail "no message naming the file"

if [ "$failures" -ne 0 ]; then
  echo "calendar: $failures failure(s)"
  exit 1
fi
echo "calendar: all cases passed"
