#!/usr/bin/env python3
"""Full disk and read-only store: the real program on a store that cannot
be written. Every save, delete, Clear, rename and key-dates Save the user
attempts must be told in a message box that names the store and the reason,
and no record may be lost or changed (the dumps before and after are equal).

    disk_test.py PROGRAM FAULT_RUNNER --case full|read-only

  full       a tiny file system (tmpfs) filled up: first with no room left
             for any write, then with room for a few pages, which a cascade
             over a thousand records outgrows halfway through its commit;
  read-only  the store file mounted read-only over itself, in a folder the
             program may write (its side files go there); then the whole
             file system read-only, where the store opens read-only: every
             screen reads, every write is told, --dump works, and nothing in
             the folder changes.

Mounting needs root; otherwise the test says so and is skipped.
"""

import argparse
import contextlib
import hashlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crash_test  # noqa: E402  (its populated store)
import faultlib  # noqa: E402
from faultlib import Failure, say  # noqa: E402

FULL = "database or disk is full"
READ_ONLY = "attempt to write a readonly database"
# The write-ahead log's index, made when the store is first read, and the
# note beside the store naming the copy that holds it (one page).
SHM_ROOM = 32 * 1024 + 4096

# (vehicle-list command, list template, list view, New, Clear, list Cancel,
#  form Save, form Cancel, Edit command, Delete command, a text field)
LOG_KINDS = {
    "fuel": (7312, 112, 1035, 1037, 1039, 1036, 1031, 1032, 7410, 7411, 1028),
    "repair": (7313, 114, 1046, 1047, 1111, 1048, 1044, 1045, 7510, 7511, 1042),
    "maintenance": (7314, 116, 1062, 1063, 1112, 1064, 1059, 1060, 7610, 7611, 1055),
    "other expenses": (7316, 117, 1075, 1076, 1113, 1077, 1085, 1086, 7710, 7711, 1081),
    "trip": (7315, 120, 1102, 1103, 1114, 1104, 1090, 1091, 7810, 7811, 1092),
}


def quoted(text):
    """A scenario's "text", escaped."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def told(what, store, reason):
    """The step that checks the box saying `what` was not done, and why."""
    return f'expect message {quoted(f"{what}{chr(10)}{chr(10)}cannot write to the store {chr(34)}{store}{chr(34)}: {reason}")}'


def every_write(store, reason):
    """Every kind of write the screens make, each refused and told."""
    steps = ["start", "expect screen 110",
             "# A new vehicle.", "bar 40008", 'type 1008 "Saab"', 'type 1015 "S 9"', "press 1004",
             told("The vehicle was not saved.", store, reason), "answer ok", "expect screen 109",
             'expect text 1008 "Saab"', "press 1005",
             "# The vehicle renamed.", "tap 1007 row 0", "choose 7310", 'type 1015 "BIG 2"', "press 1004",
             told("The vehicle was not saved.", store, reason), "answer ok", "expect screen 109", "press 1005",
             "# The vehicle deleted.", "tap 1007 row 0", "choose 7311", "answer yes",
             told("The vehicle was not deleted.", store, reason), "answer ok", "expect rows 1007 3",
             'expect row 1007 0 "Hauler  BIG 1" "1"']
    for kind, (command, list_template, list_view, new, clear, list_cancel, save, form_cancel, edit, delete,
               field) in LOG_KINDS.items():
        steps += [f"# The {kind} log: a new entry, an edit, a delete, a Clear.",
                  "tap 1007 row 0", f"choose {command}", f"expect screen {list_template}",
                  f"press {new}", f'type {field} "new"', f"press {save}",
                  told("The entry was not saved.", store, reason), "answer ok", f"press {form_cancel}",
                  f"tap {list_view} row 0", f"choose {edit}", f'type {field} "edited"', f"press {save}",
                  told("The entry was not saved.", store, reason), "answer ok", f"press {form_cancel}",
                  f"tap {list_view} row 0", f"choose {delete}", "answer yes",
                  told("The entry was not deleted.", store, reason), "answer ok",
                  f"press {clear}", "answer yes", told("No entry was deleted.", store, reason), "answer ok",
                  f"expect enabled {clear}", f"press {list_cancel}"]
    steps += ["# The key dates.", "tap 1007 row 0", "choose 7317", "press 1111", "press 1105",
              told("The key dates were not saved.", store, reason), "answer ok", "expect screen 121",
              "expect checked 1111", "press 1106", "expect screen 110"]
    return steps


def big_cascades(store, reason):
    """The writes that touch a thousand records and more."""
    return ["start", "expect screen 110",
            "# The vehicle renamed: its thousands of child records rewritten.",
            "tap 1007 row 0", "choose 7310", 'type 1015 "BIG 2"', "press 1004",
            told("The vehicle was not saved.", store, reason), "answer ok", "press 1005",
            "# The vehicle deleted with all its records.",
            "tap 1007 row 0", "choose 7311", "answer yes",
            told("The vehicle was not deleted.", store, reason), "answer ok", "expect rows 1007 3",
            "# A thousand repairs cleared.",
            "tap 1007 row 0", "choose 7313", "press 1111", "answer yes",
            told("No entry was deleted.", store, reason), "answer ok", "expect rows 1046 1000",
            "press 1048"]


def small_store():
    """Three vehicles, the first with one entry in each log and key dates."""
    return crash_test.populated_store(1)


# ---- Mounts -----------------------------------------------------------------------

def mount(*args):
    done = subprocess.run(["mount", *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise Failure(f"mount {' '.join(args)}: {done.stderr.strip()}")


@contextlib.contextmanager
def tiny_file_system(size):
    folder = tempfile.mkdtemp(prefix="vantorel-disk-")
    mount("-t", "tmpfs", "-o", f"size={size},mode=0700", "tmpfs", folder)
    try:
        yield folder
    finally:
        subprocess.run(["umount", "-l", folder], capture_output=True)
        os.rmdir(folder)


def can_mount():
    if os.geteuid() != 0:
        return "not root"
    try:
        with tiny_file_system("64k"):
            return None
    except Failure as failure:
        return str(failure)


def fill(folder, leave):
    """Fills the file system, then frees `leave` bytes again."""
    path = os.path.join(folder, "filler")
    block = b"\0" * 65536
    with open(path, "wb", buffering=0) as filler:
        try:
            while True:
                filler.write(block)
        except OSError:
            pass
    with open(path, "ab", buffering=0) as filler:
        try:
            while True:
                filler.write(b"\0" * 4096)
        except OSError:
            pass
    size = os.path.getsize(path)
    os.truncate(path, max(0, size - leave))


def file_hash(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# ---- The cases ---------------------------------------------------------------------

def run_refused(tools, store, steps, label):
    """Runs the steps on the store; they must pass and leave it as it was."""
    before = tools.dump(store)
    scenario = os.path.join(os.path.dirname(store) + "-scenario.scn")
    with open(scenario, "w", encoding="utf-8") as f:
        f.write(f"# {label}: every write refused and told.\n" + "\n".join(steps) + "\n")
    try:
        status, lines = tools.scenario(scenario, store)
    finally:
        os.remove(scenario)
    if not faultlib.scenario_passed(status, lines):
        raise faultlib.scenario_failure(f"{label}: the scenario failed", lines)
    log = store + "-wal"
    log_size = os.path.getsize(log) if os.path.exists(log) else 0
    problems, after = faultlib.store_problems(tools, store)
    if problems:
        raise Failure(f"{label}: the store is not sound: {problems[:5]}")
    if after != before:
        raise Failure(f"{label}: the store changed")
    writes = sum(1 for step in steps if step.startswith("expect message"))
    say(f"  {label}: {writes} writes refused and told, every record as it was "
        f"(the write-ahead log got {log_size // 1024} KiB written before the refusals)")


def full_case(tools):
    with tiny_file_system("8m") as folder:
        store = os.path.join(folder, "store.db")
        tools.restore(faultlib.dump_text(small_store()), store)
        fill(folder, SHM_ROOM)
        run_refused(tools, store, every_write(store, FULL), "full disk")
    with tiny_file_system("16m") as folder:
        store = os.path.join(folder, "store.db")
        tools.restore(faultlib.dump_text(crash_test.populated_store(1000)), store)
        fill(folder, SHM_ROOM + 48 * 1024)
        run_refused(tools, store, big_cascades(store, FULL), "nearly full disk, big cascades")


def read_only_case(tools):
    with tiny_file_system("8m") as folder:
        store = os.path.join(folder, "store.db")
        tools.restore(faultlib.dump_text(small_store()), store)
        mount("--bind", store, store)
        try:
            mount("-o", "remount,bind,ro", store)
            run_refused(tools, store, every_write(store, READ_ONLY), "read-only store file")
        finally:
            subprocess.run(["umount", store], capture_output=True)

    with tiny_file_system("8m") as folder:
        store = os.path.join(folder, "store.db")
        tools.restore(faultlib.dump_text(small_store()), store)
        before = file_hash(store)
        mount("-o", "remount,ro", folder)
        run_refused(tools, store, every_write(store, READ_ONLY), "read-only file system")
        if file_hash(store) != before or os.listdir(folder) != ["store.db"]:
            raise Failure(f"read-only file system: the folder changed: {os.listdir(folder)}")
        say("  read-only file system: the store read as it is, --dump works, the file untouched")


def run(args):
    why = can_mount()
    if why:
        say(f"skipped: a tiny file system cannot be mounted here ({why})")
        return faultlib.SKIP
    tools = faultlib.Tools(args.program, args.runner)
    say(f"{args.case} store:")
    (full_case if args.case == "full" else read_only_case)(tools)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("runner")
    parser.add_argument("--case", choices=["full", "read-only"], required=True)
    args = parser.parse_args()
    faultlib.main_guard(lambda: run(args))


if __name__ == "__main__":
    main()
