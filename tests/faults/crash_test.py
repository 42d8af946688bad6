#!/usr/bin/env python3
"""Crash test: the real program, driven through its screens on a populated
store, is killed with SIGKILL at a random moment of a long operation (a
vehicle deleted or renamed with thousands of child records, log entries
saved, edited and deleted, a log cleared, the key dates saved). After each
kill the store must open, pass SQLite's integrity check, hold no orphan and
no repeated record number, and be exactly the store from before the
operation or exactly the store after it: nothing half done, nothing else
changed.

    crash_test.py PROGRAM FAULT_RUNNER [--kills N] [--seed S] [--children N] [--only OPERATION]
"""

import argparse
import os
import random
import re
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib  # noqa: E402
from faultlib import Failure, say  # noqa: E402

TARGET = ("Hauler  BIG 1", "1")     # the vehicle every operation works on
TWIN = ("Hauler  BIG 1", "2")       # same display name, another key
OTHER = ("Runabout  SM 3", "3")
RENAMED = ("Hauler  BIG 2", "1")

TIME_WITHIN_MINUTE = re.compile(r'("filetime","\d{4}-\d\d-\d\dT\d\d:\d\d):\d\d\.\d{7}"')

FIRST_NUMBER = {"Tarrowvindle_Fuel": 1001, "Tarrowvindle_Repair": 4001, "Tarrowvindle_Maintain": 7001,
                "Tarrowvindle_Expenses": 10001, "Tarrowvindle_Trip": 16001}


# ---- The populated store ---------------------------------------------------------

def text(position, value):
    return [position, "text", value]


def when(day):
    return f"2003-{1 + day % 12:02d}-{1 + day % 28:02d}T00:00:00.0000000"


def date_text(day):
    return f"{1 + day % 12:02d}/{1 + day % 28:02d}/2003"


def vehicle_record(number, name, plate):
    return [[1, "i4", number], text(2, name), text(3, plate), text(4, "1000"), text(5, "P-7"),
            text(6, "Agent"), text(7, "A2"), text(8, "555-0100"), text(9, "Town"), text(10, str(number)),
            [11, "filetime", when(1)], [12, "filetime", when(2)], text(13, f"{name}  {plate}")]


def log_record(table, number, day, vehicle):
    name, key = vehicle
    n = str(number)
    if table == "Tarrowvindle_Fuel":
        return [[1, "i4", number], text(2, str(1000 + day)), text(3, "12.5"), text(4, "Liter"), text(5, "1.10"),
                text(6, "13.75"), text(7, "Station"), text(8, "full tank"), text(9, n), [10, "filetime", when(day)],
                text(11, date_text(day)), text(12, name), text(13, key)]
    if table == "Tarrowvindle_Trip":
        return [[1, "i4", number], text(2, "Client visit"), text(3, "1000"), text(4, "1250"), text(5, "250"),
                text(6, "0.36"), text(7, n), [8, "filetime", when(day)], text(9, date_text(day)), text(10, "90.00"),
                text(11, "Business"), text(12, "toll road"), [13, "filetime", when(day)], text(14, name),
                text(15, key)]
    return [[1, "i4", number], text(2, str(2000 + day)), text(3, "Main St Garage"), text(4, "Brakes and pads"),
            text(5, "120.00"), text(6, "pads and discs"), text(7, n), [8, "filetime", when(day)],
            text(9, date_text(day)), text(10, name), text(11, key)]


def keydates_record(vehicle):
    name, key = vehicle
    return [text(1, "oil"), [2, "filetime", when(3)], text(3, ""), [4, "filetime", when(4)], text(5, "ser"),
            [6, "filetime", when(5)], text(7, ""), [8, "filetime", when(6)], text(9, "emi"),
            [10, "filetime", when(7)], text(11, name), text(12, key)]


def populated_store(children):
    """Three vehicles; the first has `children` entries in each log, spread
    through each table among the entries of its twin and of the third."""
    tables = {"Tarrowvindle_Vehicle": [vehicle_record(1, "Hauler", "BIG 1"), vehicle_record(2, "Hauler", "BIG 1"),
                                       vehicle_record(3, "Runabout", "SM 3")]}
    for table, first in FIRST_NUMBER.items():
        records = []
        for i in range(children + children // 5):
            vehicle = TARGET if i % 6 != 5 else (TWIN if i % 12 == 5 else OTHER)
            records.append(log_record(table, first + i, i, vehicle))
        tables[table] = records
    tables["Tarrowvindle_Keydates"] = [keydates_record(v) for v in (OTHER, TARGET, TWIN)]
    return tables


# ---- The operations -------------------------------------------------------------
# Each is the steps after `start`; the step marked "<op>" is the one that
# writes, and the one after it comes once the program is at rest again.

OPERATIONS = {
    "vehicle delete": ["tap 1007 row 0", "choose 7311", "<op>answer yes", "expect rows 1007 2"],
    "vehicle rename": ["tap 1007 row 0", "choose 7310", 'type 1015 "BIG 2"', "<op>press 1004",
                       "expect screen 110"],
    "fuel save": ["tap 1007 row 0", "choose 7312", "press 1037", 'type 1024 "4321"', 'type 1028 "Late night"',
                  "<op>press 1031", "expect screen 112"],
    "repair edit": ["tap 1007 row 0", "choose 7313", "tap 1046 row 7", "choose 7510", 'type 1050 "99.99"',
                    "<op>press 1044", "expect screen 114"],
    "trip delete": ["tap 1007 row 0", "choose 7315", "tap 1102 row 3", "choose 7811", "<op>answer yes",
                    "expect screen 120"],
    "maintenance clear": ["tap 1007 row 0", "choose 7314", "press 1112", "<op>answer yes",
                          "expect rows 1062 0"],
    "key dates save": ["tap 1007 row 0", "choose 7317", "press 1111", "pick 1108 2004-02-03",
                       "<op>press 1105", "expect screen 110"],
}


def write_scenario(folder, name, steps):
    """The scenario file and the source text of its <op> step."""
    path = os.path.join(folder, name.replace(" ", "_") + ".scn")
    lines = [f"# Crash test: {name}.", "start"]
    op = None
    for step in steps:
        if step.startswith("<op>"):
            step = step[4:]
            op = step
        lines.append(step)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return path, op


def step_source(line):
    """'answer yes' from '#step 5 answer yes'."""
    parts = line.split(" ", 2)
    return parts[2] if len(parts) == 3 else ""


# ---- Expected outcomes ------------------------------------------------------------

def without_vehicle(tables, vehicle):
    return {t: [r for r in records if faultlib.owner(t, r) != vehicle] for t, records in tables.items()}


def renamed(tables, old, new):
    result = {}
    for table, records in tables.items():
        _, name_at, key_at, _ = faultlib.LAYOUT[table]
        rows = []
        for record in records:
            record = [list(p) for p in record]
            if table != "Tarrowvindle_Vehicle" and faultlib.owner(table, record) == old:
                record[name_at - 1][2], record[key_at - 1][2] = new
            rows.append(record)
        result[table] = rows
    return result


def check_model(name, before, after):
    """For the cascades, the store after the operation is known exactly."""
    if name == "vehicle delete":
        expected = without_vehicle(before, TARGET)
    elif name == "vehicle rename":
        expected = renamed(before, TARGET, RENAMED)
        expected["Tarrowvindle_Vehicle"] = after["Tarrowvindle_Vehicle"]
        own = [r for r in after["Tarrowvindle_Vehicle"] if faultlib.text_at(r, 10) == "1"]
        if len(own) != 1 or faultlib.owner("Tarrowvindle_Vehicle", own[0]) != RENAMED:
            raise Failure(f"{name}: the vehicle's own record was not renamed: {own}")
        # The profile's Save keeps what it knows of the expiries, in the
        # renamed vehicle's one record of them.
        flags = [r for r in after.get("Vantorel_ExpiryFlags", []) if faultlib.owner("Vantorel_ExpiryFlags", r) == RENAMED]
        if len(flags) != 1:
            raise Failure(f"{name}: the renamed vehicle has {len(flags)} records of expiry flags")
        kept = [r for r in expected.get("Vantorel_ExpiryFlags", []) if faultlib.owner("Vantorel_ExpiryFlags", r) != RENAMED]
        expected["Vantorel_ExpiryFlags"] = kept + flags
    else:
        return
    if expected != after:
        raise Failure(f"{name}: the store after the operation is not the one expected")


# ---- The harness ---------------------------------------------------------------------

class Operation:
    def __init__(self, name, scenario, op_source, before):
        self.name = name
        self.scenario = scenario
        self.op_source = op_source
        self.before = before  # the store's dump before the op
        self.after = None     # the store's dump once the op is done
        self.window = 0.0     # seconds from the op step's start to the next step's


def calibrate(tools, work, prepared, operation):
    """Two runs without a kill: how long the operation's step takes (the
    longer of the two), and the store it leaves, the same both times."""
    for _ in range(2):
        store = os.path.join(work, "calibrate.db")
        copy_store(prepared, store)
        marks = {}

        def watch(line, _process):
            if line.startswith("#step "):
                now = time.monotonic()
                if "op" in marks and "next" not in marks:
                    marks["next"] = now
                if step_source(line) == operation.op_source and "op" not in marks:
                    marks["op"] = now

        status, lines = tools.scenario(operation.scenario, store, on_line=watch)
        if not faultlib.scenario_passed(status, lines) or "next" not in marks:
            raise faultlib.scenario_failure(f"{operation.name}: the run without a kill failed", lines)
        operation.window = max(operation.window, marks["next"] - marks["op"])
        problems, after_text = faultlib.store_problems(tools, store)
        if problems:
            raise Failure(f"{operation.name}: the store after a clean run is not sound: {problems}")
        if same_store(after_text, operation.before):
            raise Failure(f"{operation.name}: the operation changed nothing")
        if operation.after is not None and not same_store(after_text, operation.after):
            raise Failure(f"{operation.name}: two runs without a kill left different stores")
        check_model(operation.name, faultlib.parse_dump(operation.before), faultlib.parse_dump(after_text))
        operation.after = after_text


def same_store(text, expected):
    """Equal dumps, but for the seconds of date-times: a picker that shows
    today holds the time of day of the run's clock, which goes on ticking."""
    return TIME_WITHIN_MINUTE.sub(r"\1", text) == TIME_WITHIN_MINUTE.sub(r"\1", expected)


def copy_store(prepared, store):
    for suffix in ("", "-wal", "-shm", "-journal"):
        if os.path.exists(store + suffix):
            os.remove(store + suffix)
    shutil.copyfile(prepared, store)


def kill_once(tools, work, prepared, operation, delay, number):
    """Runs the operation's scenario and kills it `delay` seconds into the op
    step. Gives 'before' (its commit had not begun: the log is empty),
    'undone' (its commit had begun writing the log and was rolled back),
    'after' (committed whole), or None when the run ended before the kill."""
    store = os.path.join(work, f"kill{number}.db")
    copy_store(prepared, store)
    state = {"killed": False}

    def watch(line, process):
        if state["killed"] or not line.startswith("#step ") or step_source(line) != operation.op_source:
            return
        time.sleep(delay)
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            return  # it had ended already
        state["killed"] = True

    status, lines = tools.scenario(operation.scenario, store, on_line=watch)
    killed = state["killed"] and status == -signal.SIGKILL
    if not killed and not faultlib.scenario_passed(status, lines):
        raise faultlib.scenario_failure(f"kill {number} ({operation.name}): the run failed before the kill", lines)
    log = store + "-wal"
    writes_begun = os.path.exists(log) and os.path.getsize(log) > 0
    problems, text = faultlib.store_problems(tools, store)
    where = f"kill {number} ({operation.name}, {delay * 1000:.1f} ms into the step)"
    if problems:
        raise Failure(f"{where}: the store is damaged: {problems[:5]} (kept in {store})")
    if same_store(text, operation.before):
        outcome = "undone" if writes_begun else "before"
    elif same_store(text, operation.after):
        outcome = "after"
    else:
        raise Failure(f"{where}: the store is neither the one before the operation nor the one after it "
                      f"(kept in {store})")
    for suffix in ("", "-wal", "-shm", "-journal"):
        if os.path.exists(store + suffix):
            os.remove(store + suffix)
    return outcome if killed else None


def run(args):
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 31)
    say(f"crash test: {args.kills} kills, seed {seed} (rerun with --seed {seed})")
    chooser = random.Random(seed)
    tools = faultlib.Tools(args.program, args.runner)
    work = faultlib.make_store_dir("vantorel-crash-")
    try:
        tables = populated_store(args.children)
        prepared = os.path.join(work, "prepared.db")
        tools.restore(faultlib.dump_text(tables), prepared)
        before = tools.dump(prepared)
        records = sum(len(r) for r in faultlib.parse_dump(before).values())
        say(f"store: {records} records, {args.children} entries per log for the vehicle worked on")

        operations = []
        for name, steps in OPERATIONS.items():
            if args.only and name not in args.only:
                continue
            scenario, op = write_scenario(work, name, steps)
            operation = Operation(name, scenario, op, before)
            calibrate(tools, work, prepared, operation)
            say(f"  {name}: the step takes {operation.window * 1000:.1f} ms")
            operations.append(operation)

        counts = {}
        kills = attempts = 0
        while kills < args.kills:
            attempts += 1
            if attempts > 6 * args.kills:
                raise Failure(f"only {kills} of {attempts} runs were killed before they ended")
            operation = chooser.choice(operations)
            delay = chooser.uniform(0, operation.window)
            outcome = kill_once(tools, work, prepared, operation, delay, attempts)
            if outcome is None:
                # It ended first: on a machine busier than at calibration the
                # step ran faster than measured, or the measure was taken
                # while something else held the cores. Aim earlier.
                operation.window *= 0.75
                continue
            kills += 1
            counts.setdefault(operation.name, {"before": 0, "undone": 0, "after": 0})[outcome] += 1
        for name, outcome in sorted(counts.items()):
            say(f"  {name}: killed {sum(outcome.values())} times: {outcome['before']} before its commit, "
                f"{outcome['undone']} during its commit (rolled back), {outcome['after']} after it")
        say(f"{args.kills} kills, every store sound and whole (seed {seed})")
        faultlib.remove_dir(work)
        return 0
    except Failure:
        say(f"the stores are kept in {work}")
        raise


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("runner")
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--children", type=int, default=1000)
    parser.add_argument("--only", action="append", choices=list(OPERATIONS), metavar="OPERATION",
                        help="kill only during this operation (may be given again)")
    args = parser.parse_args()
    faultlib.main_guard(lambda: run(args))


if __name__ == "__main__":
    main()
