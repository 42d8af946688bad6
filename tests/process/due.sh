#!/usr/bin/env bash
# vantorel --due as a user and a script meet it: one line a date, sorted by
# date, exit 0 when it printed any and 1 when none; and --notify, which sends
# one notification to a listener on a private session bus.
# Usage: due.sh VANTOREL FIXTURE
set -u
exe=$1
fixture=$2
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR"
unset VANTOREL_STORE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS

failures=0
fail() {
  echo "FAIL ($case): $*"
  echo "  stdout: $(head -c 600 "$tmp/out")"
  echo "  stderr: $(head -c 600 "$tmp/err")"
  failures=$((failures + 1))
}

"$exe" --restore "$fixture" --store "$tmp/store.db" 2>"$tmp/err" || { echo "FAIL: restore: $(cat "$tmp/err")"; exit 1; }

# The fixture's dates (today is 2025-12-20 but in the last case):
#   Honda: inspection 2025-12-01, oil change 2025-12-30, insurance expires
#          2026-01-10, service 2026-02-10, registration 2026-03-15; its
#          insurance-due date 2025-12-25 is unchecked, and an older key-dates
#          record's emission test 2025-12-21 was replaced by the newer one;
#   Ford:  emission test 2025-12-20, insurance 2026-06-30, registration 2027;
#   Kia:   registration 2025-12-25, insurance 2026-01-19 (the 30th day).
# Each case: name | today | arguments | exit code | the lines, tabs shown as
# " | ", apart by ";".
while IFS='|' read -r name today args code lines; do
  case=$name
  # shellcheck disable=SC2086  # the arguments are split on purpose
  VANTOREL_TODAY=$today timeout 30 "$exe" --due $args --store "$tmp/store.db" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  [ "$rc" -eq "$code" ] || fail "exit code $rc, expected $code"
  shown=$(sed 's/\t/ + /g' "$tmp/out" | paste -sd ';')
  [ "$shown" = "$lines" ] || fail "expected: $lines"
  [ -s "$tmp/err" ] && fail "something on standard error"
done <<'CASES'
overdue, today, within 30 days and on the 30th; not beyond, not unchecked|2025-12-20||0|2025-12-01 + Honda  ABC 123 + Inspection + 19 days overdue;2025-12-20 + Ford  XYZ 9 + Emission test + today;2025-12-25 + Kia & <Sons>  K 1 + Registration expires + in 5 days;2025-12-30 + Honda  ABC 123 + Next oil change + in 10 days;2026-01-10 + Honda  ABC 123 + Insurance expires + in 21 days;2026-01-19 + Kia & <Sons>  K 1 + Insurance expires + in 30 days
the 30th day is beyond 29|2025-12-20|--days 29|0|2025-12-01 + Honda  ABC 123 + Inspection + 19 days overdue;2025-12-20 + Ford  XYZ 9 + Emission test + today;2025-12-25 + Kia & <Sons>  K 1 + Registration expires + in 5 days;2025-12-30 + Honda  ABC 123 + Next oil change + in 10 days;2026-01-10 + Honda  ABC 123 + Insurance expires + in 21 days
no days ahead: overdue and today|2025-12-20|--days=0|0|2025-12-01 + Honda  ABC 123 + Inspection + 19 days overdue;2025-12-20 + Ford  XYZ 9 + Emission test + today
a day later, today's is a day overdue|2025-12-21|--days 4|0|2025-12-01 + Honda  ABC 123 + Inspection + 20 days overdue;2025-12-20 + Ford  XYZ 9 + Emission test + 1 day overdue;2025-12-25 + Kia & <Sons>  K 1 + Registration expires + in 4 days
nothing due yet|2024-01-01|--days 30|1|
nothing due yet, and said so|2024-01-01|--days 30 --tell-none|1|nothing is due in the next 30 days
nothing due tomorrow, said so|2024-01-01|--days 1 --tell-none|1|nothing is due in the next day
dates due: --tell-none adds nothing|2025-12-20|--days=0 --tell-none|0|2025-12-01 + Honda  ABC 123 + Inspection + 19 days overdue;2025-12-20 + Ford  XYZ 9 + Emission test + today
CASES

# Failures: a message and exit code 3, which a script tells from "none due".
while IFS='|' read -r name today args message; do
  case=$name
  # shellcheck disable=SC2086
  VANTOREL_TODAY=$today timeout 30 "$exe" --due $args >"$tmp/out" 2>"$tmp/err"
  rc=$?
  [ "$rc" -eq 3 ] || fail "exit code $rc, expected 3"
  grep -qF -- "$message" "$tmp/err" || fail "expected the message: $message"
done <<CASES
no store|2025-12-20|--store $tmp/missing.db|there is no store "$tmp/missing.db"
today not a date|tomorrow|--store $tmp/store.db|VANTOREL_TODAY is not a date
CASES

case="expiries never picked: no reminder"
# A vehicle saved without touching its pickers holds the moment it was made
# in both expiries; one whose dates were picked keeps the pickers' time of
# day in each.
{
  head -n 2 "$fixture"
  printf '%s\n' '{"props":[[1,"i4",1],[2,"text","Van"],[3,"text","V 1"],[4,"text",""],[5,"text",""],[6,"text",""],[7,"text",""],[8,"text",""],[9,"text",""],[10,"text","1"],[11,"filetime","2025-12-20T10:15:02.4070000"],[12,"filetime","2025-12-20T10:15:02.4070000"],[13,"text","Van  V 1"]]}'
  printf '%s\n' '{"props":[[1,"i4",2],[2,"text","Bus"],[3,"text","B 2"],[4,"text",""],[5,"text",""],[6,"text",""],[7,"text",""],[8,"text",""],[9,"text",""],[10,"text","2"],[11,"filetime","2025-12-20T10:15:02.4070000"],[12,"filetime","2026-01-05T10:15:02.4070000"],[13,"text","Bus  B 2"]]}'
} >"$tmp/unpicked.jsonl"
"$exe" --restore "$tmp/unpicked.jsonl" --store "$tmp/unpicked.db" 2>"$tmp/err" || fail "restore: $(cat "$tmp/err")"
VANTOREL_TODAY=2025-12-20 timeout 30 "$exe" --due --store "$tmp/unpicked.db" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
[ "$(sed 's/\t/ + /g' "$tmp/out" | paste -sd ';')" = "2025-12-20 + Bus  B 2 + Registration expires + today;2026-01-05 + Bus  B 2 + Insurance expires + in 16 days" ] ||
  fail "not the picked dates alone"

case="the expiry flags say which were picked; a vehicle without them goes by its dates"
# Van's two expiries are one moment (never picked, by its dates), but its
# flags say the registration was picked: it is due today. Bus's differ
# (picked, by its dates), but its flags say neither was. Car has no flags and
# one moment in both: nothing.
{
  head -n 2 "$fixture"
  printf '%s\n' '{"props":[[1,"i4",1],[2,"text","Van"],[3,"text","V 1"],[4,"text",""],[5,"text",""],[6,"text",""],[7,"text",""],[8,"text",""],[9,"text",""],[10,"text","1"],[11,"filetime","2025-12-20T10:15:02.4070000"],[12,"filetime","2025-12-20T10:15:02.4070000"],[13,"text","Van  V 1"]]}'
  printf '%s\n' '{"props":[[1,"i4",2],[2,"text","Bus"],[3,"text","B 2"],[4,"text",""],[5,"text",""],[6,"text",""],[7,"text",""],[8,"text",""],[9,"text",""],[10,"text","2"],[11,"filetime","2025-12-20T10:15:02.4070000"],[12,"filetime","2026-01-05T10:15:02.4070000"],[13,"text","Bus  B 2"]]}'
  printf '%s\n' '{"props":[[1,"i4",3],[2,"text","Car"],[3,"text","C 3"],[4,"text",""],[5,"text",""],[6,"text",""],[7,"text",""],[8,"text",""],[9,"text",""],[10,"text","3"],[11,"filetime","2025-12-21T08:00:00.0000000"],[12,"filetime","2025-12-21T08:00:00.0000000"],[13,"text","Car  C 3"]]}'
  printf '%s\n' '{"table":"Vantorel_ExpiryFlags"}'
  printf '%s\n' '{"props":[[1,"i4",1],[2,"i4",0],[3,"text","Van  V 1"],[4,"text","1"]]}'
  printf '%s\n' '{"props":[[1,"i4",0],[2,"i4",0],[3,"text","Bus  B 2"],[4,"text","2"]]}'
} >"$tmp/flagged.jsonl"
"$exe" --restore "$tmp/flagged.jsonl" --store "$tmp/flagged.db" 2>"$tmp/err" || fail "restore: $(cat "$tmp/err")"
VANTOREL_TODAY=2025-12-20 timeout 30 "$exe" --due --store "$tmp/flagged.db" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
[ "$(sed 's/\t/ + /g' "$tmp/out" | paste -sd ';')" = "2025-12-20 + Van  V 1 + Registration expires + today" ] ||
  fail "not the flagged registration alone"
# The flags go through a dump as the table of our own they are, after the seven.
"$exe" --dump --store "$tmp/flagged.db" >"$tmp/flagged.dump" 2>"$tmp/err" || fail "dump: $(cat "$tmp/err")"
[ "$(tail -n 3 "$tmp/flagged.dump" | head -n 1)" = '{"table":"Vantorel_ExpiryFlags"}' ] || fail "the flags are not dumped last"

case="reminders by distance and months"
# Car's readings: 50000 on 2026-07-01 and 55000 on 2026-12-01, 5000 km in
# 153 days. Today 2026-12-25:
#   Oil change, 8000 km or 12 months from 49000 on 2026-03-01: 57000 km, the
#     2000 km to go take 61.2 days, so 62 after 2026-12-01: 2027-02-01,
#     before 2027-03-01;
#   Tyre rotation, 10000 km from 45000: reached at 55000 on 2026-12-01;
#   Brake fluid, 24 months from 2025-01-15: 2027-01-15;
#   Timing belt, 5000 km from 44000 (reached at 50000 on 2026-07-01), moved on
#     by "Timing belt replaced" (maintenance 7001, 2026-11-20 at 54000): 59000,
#     4000 km in 122.4 days, so 123 after 2026-12-01: 2027-04-03.
# Van's one reading gives no projection: its reminder by distance has no date.
"$exe" --restore "$here/fixtures/reminders.jsonl" --store "$tmp/reminders.db" 2>"$tmp/err" || fail "restore: $(cat "$tmp/err")"
while IFS='|' read -r name args code lines; do
  case="reminders: $name"
  # shellcheck disable=SC2086
  VANTOREL_TODAY=2026-12-25 timeout 30 "$exe" --due $args --store "$tmp/reminders.db" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  [ "$rc" -eq "$code" ] || fail "exit code $rc, expected $code"
  shown=$(sed 's/\t/ + /g' "$tmp/out" | paste -sd ';')
  [ "$shown" = "$lines" ] || fail "expected: $lines"
  [ -s "$tmp/err" ] && fail "something on standard error"
done <<'CASES'
reached by distance, whatever --days|--days 0|0|2026-12-01 + Car  R 1 + Tyre rotation at 55000 km; reached 2026-12-01 at 55000 km + 24 days overdue
by months within 30 days|--days 30|0|2026-12-01 + Car  R 1 + Tyre rotation at 55000 km; reached 2026-12-01 at 55000 km + 24 days overdue;2027-01-15 + Car  R 1 + Brake fluid on 2027-01-15 + in 21 days
the projected day before the month date|--days 38|0|2026-12-01 + Car  R 1 + Tyre rotation at 55000 km; reached 2026-12-01 at 55000 km + 24 days overdue;2027-01-15 + Car  R 1 + Brake fluid on 2027-01-15 + in 21 days;2027-02-01 + Car  R 1 + Oil change at 57000 km or 2027-03-01, whichever first; expected about 2027-02-01 + in 38 days
moved on by the maintenance entry, the same again|--days 99|0|2026-12-01 + Car  R 1 + Tyre rotation at 55000 km; reached 2026-12-01 at 55000 km + 24 days overdue;2027-01-15 + Car  R 1 + Brake fluid on 2027-01-15 + in 21 days;2027-02-01 + Car  R 1 + Oil change at 57000 km or 2027-03-01, whichever first; expected about 2027-02-01 + in 38 days;2027-04-03 + Car  R 1 + Timing belt at 59000 km; expected about 2027-04-03 + in 99 days
CASES
case="reminders: the one moved on is written back, by which entry"
"$exe" --dump --store "$tmp/reminders.db" >"$tmp/reminders.dump" 2>"$tmp/err" || fail "dump: $(cat "$tmp/err")"
grep -qF '[2,"text","Timing belt"],[3,"i4",5000],[4,"i4",0],[5,"filetime","2026-11-20T00:00:00.0000000"],[6,"i4",54000],[7,"text","Maintenance 7001"]' \
  "$tmp/reminders.dump" || fail "the timing belt is not moved on in the store"
[ "$(grep -c '"Maintenance 7001"' "$tmp/reminders.dump")" -eq 1 ] || fail "another reminder was moved on"

case="a damaged record: the dates read are printed, the record named, a failure"
cp "$tmp/store.db" "$tmp/damaged.db"
# The first key-dates record, the Honda's older one that the newer one
# replaces, loses its last three bytes.
/usr/bin/python3 - "$tmp/damaged.db" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
(table,) = c.execute("SELECT id FROM tables WHERE name = ?", ("Tarrowvindle_Keydates".encode("utf-16-le"),)).fetchone()
(record,) = c.execute("SELECT id FROM records WHERE table_id = ? ORDER BY id LIMIT 1", (table,)).fetchone()
c.execute("UPDATE records SET props = substr(props, 1, length(props) - 3) WHERE table_id = ? AND id = ?", (table, record))
c.commit()
print(record, file=open(sys.argv[1] + ".record", "w"))
PY
VANTOREL_TODAY=2025-12-20 timeout 30 "$exe" --due --days 0 --store "$tmp/damaged.db" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" -eq 3 ] || fail "exit code $rc, expected 3"
[ "$(grep -c '' "$tmp/out")" -eq 2 ] || fail "not the two lines due"
grep -qF "damaged record left out of the dates due: table Tarrowvindle_Keydates, record $(cat "$tmp/damaged.db.record")," \
  "$tmp/err" || fail "the damaged record is not named"

# --notify, on a bus of its own that starts no service by itself.
command -v dbus-run-session >/dev/null || { echo "no dbus-run-session: the notification cases are skipped"; exit 77; }
cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# on_bus LISTEN TODAY [ARGUMENTS...]: on a new private bus, with the listener
# when LISTEN is "listener", runs vantorel --due --notify ARGUMENTS; sets $rc.
on_bus() {
  local listen=$1 today=$2
  shift 2
  rm -f "$tmp/sent" "$tmp/ready"
  VANTOREL_TODAY=$today timeout 60 dbus-run-session --config-file="$tmp/bus.conf" -- \
    bash "$here/due_notify.sh" "$listen" "$here/notification_listener.py" "$tmp" "$exe" --due --notify \
    --store "$tmp/store.db" "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
}

case="dates due: one notification"
on_bus listener 2025-12-20
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ "$(grep -c '' "$tmp/out")" -eq 6 ] || fail "not the six lines"
[ "$(grep -c '' "$tmp/sent" 2>/dev/null)" = 1 ] || fail "not one notification: $(cat "$tmp/sent" 2>/dev/null)"
/usr/bin/python3 - "$tmp/sent" <<'PY' || fail "not the notification expected"
import json, sys
n = json.loads(open(sys.argv[1]).readline())
expected = {
    "app": "Vantorel", "icon": "vantorel", "summary": "6 dates are due", "actions": [], "timeout": -1,
    # The body is sent as markup may read it: the name's & and < escaped.
    "body": "Honda  ABC 123: Inspection, 19 days overdue\n"
            "Ford  XYZ 9: Emission test, today\n"
            "Kia &amp; &lt;Sons&gt;  K 1: Registration expires, in 5 days\n"
            "Honda  ABC 123: Next oil change, in 10 days\n"
            "Honda  ABC 123: Insurance expires, in 21 days\n"
            "Kia &amp; &lt;Sons&gt;  K 1: Insurance expires, in 30 days",
}
wrong = {k: (n.get(k), v) for k, v in expected.items() if n.get(k) != v}
if n["hints"].get("desktop-entry") != "vantorel":
    wrong["desktop-entry"] = n["hints"].get("desktop-entry")
if wrong:
    print(wrong)
    sys.exit(1)
PY

case="nothing due: no notification"
on_bus listener 2024-01-01
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
[ -s "$tmp/sent" ] && fail "a notification was sent"

case="nothing due, told: the desktop's action"
on_bus listener 2024-01-01 --tell-none
[ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
[ "$(cat "$tmp/out")" = "nothing is due in the next 30 days" ] || fail "not told on standard output"
/usr/bin/python3 - "$tmp/sent" <<'PY' || fail "not the one notification expected"
import json, sys
sent = [json.loads(line) for line in open(sys.argv[1])]
if len(sent) != 1 or sent[0]["summary"] != "Nothing is due in the next 30 days" or sent[0]["body"] != "":
    print(sent)
    sys.exit(1)
PY

case="no notification service: the lines, a warning, the exit of --due alone"
on_bus none 2025-12-20
[ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
grep -q "warning: no notification was shown: .*notification service" "$tmp/err" ||
  fail "the warning does not say why no notification was shown"
[ "$(grep -c '' "$tmp/out")" -eq 6 ] || fail "the lines were not printed all the same"
on_bus none 2024-01-01
[ "$rc" -eq 1 ] || fail "nothing due: exit code $rc, expected 1"
grep -q "vantorel:" "$tmp/err" && fail "nothing due: a warning of a notification never sent"

[ "$failures" -eq 0 ] && echo "due: all cases passed"
exit $((failures > 0))
