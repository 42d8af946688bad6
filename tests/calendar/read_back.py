#!/usr/bin/python3
"""Reads the calendar files calendar_write makes with Debian's iCalendar
reader, as a desktop calendar subscribed to the file reads them: every
event with its UID, summary, description, day and alarm; the lines as the
format wants them; and the file written again a day later, after a reminder
moved on, read over the first one: the same events, moved, none added.

Usage: read_back.py CALENDAR_WRITE
"""

import datetime
import os
import subprocess
import sys
import tempfile

try:
    import icalendar
except ImportError:
    print("read_back.py: python3-icalendar is not installed; skipped")
    sys.exit(77)

LONG_NOTES = (
    "Purge du liquide de frein DOT 5.1, r\u00e9servoir et \u00e9trier arri\u00e8re gauche: pr\u00e9vu 95 "
    "\u20ac\\TTC; \u00e0 faire au garage avant le contr\u00f4le, \u00e9t\u00e9 comme hiver \U0001F697\n"
    "puis contr\u00f4le; \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 fin"
)

failures = []


def fail(message):
    failures.append(message)


def check_lines(raw, name):
    if not raw.endswith(b"\r\n"):
        fail(f"{name}: the file does not end with CR LF")
    for number, line in enumerate(raw.split(b"\r\n")[:-1], 1):
        if b"\n" in line or b"\r" in line:
            fail(f"{name}:{number}: a line break that is not CR LF")
        if len(line) > 75:
            fail(f"{name}:{number}: {len(line)} octets, more than 75")
        try:
            line.decode("utf-8")
        except UnicodeDecodeError:
            fail(f"{name}:{number}: a UTF-8 sequence parted by a fold")


def events_of(raw, name):
    calendar = icalendar.Calendar.from_ical(raw)
    if str(calendar.get("VERSION")) != "2.0" or not str(calendar.get("PRODID", "")):
        fail(f"{name}: no VERSION 2.0 or no PRODID")
    events = {}
    for event in calendar.walk("VEVENT"):
        uid = str(event["UID"])
        if uid in events:
            fail(f"{name}: UID {uid} twice")
        alarms = event.walk("VALARM")
        if len(alarms) != 1:
            fail(f"{name}: {uid} has {len(alarms)} alarms")
        else:
            alarm = alarms[0]
            if str(alarm["ACTION"]) != "DISPLAY" or alarm.decoded("TRIGGER") != datetime.timedelta(days=-7):
                fail(f"{name}: {uid}'s alarm is not a display 7 days before")
            if str(alarm["DESCRIPTION"]) != str(event["SUMMARY"]):
                fail(f"{name}: {uid}'s alarm does not say the summary")
        start, end = event.decoded("DTSTART"), event.decoded("DTEND")
        if isinstance(start, datetime.datetime) or end - start != datetime.timedelta(days=1):
            fail(f"{name}: {uid} is not a day's event: {start!r} to {end!r}")
        if not isinstance(event.decoded("DTSTAMP"), datetime.datetime):
            fail(f"{name}: {uid} has no DTSTAMP")
        events[uid] = {
            "summary": str(event["SUMMARY"]),
            "description": str(event["DESCRIPTION"]) if "DESCRIPTION" in event else None,
            "day": start,
            "stamp": event.decoded("DTSTAMP"),
        }
    return events


# Every event: UID -> (summary, description first, description second, day first, day second).
UIDS = {
    "117e3d4a-1932-5e17-a9f6-9e08cd57d9f9": (
        "Oil change: Corolla",
        "at 58000 km or 2027-03-01, whichever first; expected about 2027-01-29",
        "at 66000 km or 2027-12-24, whichever first; expected about 2027-07-10",
        datetime.date(2027, 1, 29),
        datetime.date(2027, 7, 10),
    ),
    "6fd10170-92df-5c31-9702-af4793f5bb12": (
        "Registration expires: Corolla",
        None,
        None,
        datetime.date(2027, 2, 28),
        datetime.date(2028, 2, 29),
    ),
    "c40f06f3-43b4-506f-8176-930d8916e1d3": (
        "Insurance due: Corolla",
        None,
        None,
        datetime.date(2027, 4, 1),
        datetime.date(2027, 4, 1),
    ),
    "29c7966d-5ef8-5b77-a8e9-b3684009cc0a": (
        "Brake fluid: Transit, van; 2",
        LONG_NOTES,
        LONG_NOTES,
        datetime.date(2027, 5, 15),
        datetime.date(2027, 5, 15),
    ),
    "d3ee2b4b-4c93-5480-bb74-75593fcc9275": (
        "Insurance expires: Transit, van; 2",
        None,
        None,
        datetime.date(2026, 12, 31),
        datetime.date(2026, 12, 31),
    ),
}


def main():
    writer = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        read = {}
        for run, column in (("first", 0), ("second", 1)):
            path = os.path.join(folder, f"{run}.ics")
            subprocess.run([writer, path, run], check=True, timeout=30)
            with open(path, "rb") as file:
                raw = file.read()
            check_lines(raw, run)
            read[run] = events_of(raw, run)
            if set(read[run]) != set(UIDS):
                fail(f"{run}: UIDs {sorted(read[run])}, not {sorted(UIDS)}")
                continue
            for uid, (summary, *rest) in UIDS.items():
                event = read[run][uid]
                description, day = rest[column], rest[2 + column]
                if event["summary"] != summary:
                    fail(f"{run}: {uid}: summary {event['summary']!r}, not {summary!r}")
                if event["description"] != description:
                    fail(f"{run}: {uid}: description {event['description']!r}, not {description!r}")
                if event["day"] != day:
                    fail(f"{run}: {uid}: day {event['day']}, not {day}")

        # As a subscribed calendar keeps them: by UID, the second reading over the first.
        kept = dict(read["first"])
        kept.update(read["second"])
        if len(kept) != len(UIDS):
            fail(f"read over the first, the second file leaves {len(kept)} events, not {len(UIDS)}")
        if read["first"] and read["second"] and set(read["first"]) == set(read["second"]):
            moved = kept["117e3d4a-1932-5e17-a9f6-9e08cd57d9f9"]["day"]
            if moved != datetime.date(2027, 7, 10):
                fail(f"the oil change kept is on {moved}, not moved on")

    for message in failures:
        print(message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
