#!/usr/bin/env python3
"""Upgrade test: the real program, started on a store of the earlier format
(1), upgrades it to format 2 before its window shows, and is killed with
SIGKILL at a random moment of that upgrade. After each kill the store must
pass SQLite's integrity check and be exactly the store from before: still
format 1 (or, for a kill after the commit, format 2) and its dump unchanged.
A start that is not killed upgrades it, and its dump is still the same.

    upgrade_test.py PROGRAM FAULT_RUNNER [--kills N] [--seed S] [--children N]
"""

import argparse
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crash_test  # noqa: E402
import faultlib  # noqa: E402
from faultlib import Failure, say  # noqa: E402

# What format 1 lacked: the columns the indexes are made of, and the indexes.
TO_FORMAT_1 = """
DROP INDEX records_by_vehicle;
DROP INDEX records_by_number;
ALTER TABLE records DROP COLUMN vehicle;
ALTER TABLE records DROP COLUMN number;
ALTER TABLE tables DROP COLUMN vehicle_name;
ALTER TABLE tables DROP COLUMN vehicle_key;
ALTER TABLE tables DROP COLUMN number;
PRAGMA user_version = 1;
"""


def format_of(store):
    connection = sqlite3.connect(f"file:{store}?mode=ro", uri=True)
    try:
        return connection.execute("PRAGMA user_version").fetchone()[0]
    finally:
        connection.close()


def format_1_store(tools, folder, children):
    """A store of format 1 and its dump: restored by the program, then
    stripped of what format 2 added."""
    store = os.path.join(folder, "format-1.db")
    tools.restore(faultlib.dump_text(crash_test.populated_store(children)), store)
    connection = sqlite3.connect(store)
    try:
        connection.executescript(TO_FORMAT_1)
        connection.execute("VACUUM")
    finally:
        connection.close()
    if format_of(store) != 1:
        raise Failure("the store did not become format 1")
    return store, tools.dump(store)


class Program:
    """The windowed program on a store, in a session of its own."""

    def __init__(self, tools, store, runtime):
        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": runtime, "TMPDIR": runtime})
        self.process = subprocess.Popen([tools.program, "--store", store], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, env=env, start_new_session=True)

    def kill(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        return self.process.stderr.read().decode("utf-8", "replace")


def fresh_copy(source, target):
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(target + suffix):
            os.remove(target + suffix)
    shutil.copyfile(source, target)


def upgrade_time(tools, original, work, runtime):
    """Seconds from the program's start to its upgrade's commit."""
    fresh_copy(original, work)
    start = time.monotonic()
    program = Program(tools, work, runtime)
    try:
        while format_of(work) != 2:
            if program.process.poll() is not None or time.monotonic() - start > faultlib.PROGRAM_TIMEOUT:
                raise Failure(f"the program did not upgrade the store: {program.kill()}")
            time.sleep(0.005)
        return time.monotonic() - start
    finally:
        program.kill()


def run(args):
    rng = random.Random(args.seed)
    tools = faultlib.Tools(args.program, args.runner)
    folder = faultlib.make_store_dir("vantorel-upgrade-")
    runtime = tempfile.mkdtemp(prefix="vantorel-upgrade-run-")
    try:
        original, before = format_1_store(tools, folder, args.children)
        records = sum(1 for line in before.splitlines() if line.startswith('{"props"'))
        work = os.path.join(folder, "store.db")
        seconds = upgrade_time(tools, original, work, runtime)
        say(f"upgrade: {records} records, {seconds * 1000:.0f} ms from the start to the commit (seed {args.seed})")
        kept = upgraded = 0
        for kill in range(args.kills):
            fresh_copy(original, work)
            program = Program(tools, work, runtime)
            time.sleep(rng.uniform(0, seconds))
            program.kill()
            integrity = faultlib.sqlite_integrity(work)
            if integrity != ["ok"]:
                raise Failure(f"kill {kill}: integrity_check: {integrity[:5]}")
            version = format_of(work)
            if version not in (1, 2):
                raise Failure(f"kill {kill}: the store is format {version}")
            if tools.dump(work) != before:
                raise Failure(f"kill {kill}: the dump of the format-{version} store is not the one from before")
            kept += version == 1
            upgraded += version == 2
        say(f"  {args.kills} kills: {kept} left format 1 intact, {upgraded} came after the commit; "
            "every dump the one from before")

        fresh_copy(original, work)
        program = Program(tools, work, runtime)
        deadline = time.monotonic() + faultlib.PROGRAM_TIMEOUT
        while format_of(work) != 2 and time.monotonic() < deadline:
            time.sleep(0.01)
        program.kill()
        if format_of(work) != 2 or tools.dump(work) != before:
            raise Failure("the upgrade without a kill did not give the same records in format 2")
        say("  the upgrade without a kill: format 2, the same dump")
        return 0
    finally:
        faultlib.remove_dir(folder)
        faultlib.remove_dir(runtime)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("runner")
    parser.add_argument("--kills", type=int, default=12)
    parser.add_argument("--seed", type=int, default=random.randrange(1 << 30))
    parser.add_argument("--children", type=int, default=8000)
    args = parser.parse_args()
    faultlib.main_guard(lambda: run(args))


if __name__ == "__main__":
    main()
