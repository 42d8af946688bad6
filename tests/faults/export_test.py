#!/usr/bin/env python3
"""--export killed at random moments: the export's folder holds the seven
files of one export, whole, never some of an earlier export beside some of a
later one, and what a killed export left beside the folder is gone after the
next export. The same into a folder that holds other files too: there the
folder holds one whole export (or, before the first, none of the seven), or
else the folder .vantorel-export-unfinished that says it does not, and then
an import of the folder refuses, naming it; the other files stay as they
were, and the next export leaves the seven whole and nothing else.

Usage: export_test.py VANTOREL FAULT_RUNNER [--kills N]"""

import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FILES = ["vehicles.csv", "fuel.csv", "repairs.csv", "maintenance.csv", "expenses.csv", "trips.csv",
         "key-dates.csv"]
HERE = os.path.dirname(os.path.abspath(__file__))
DUMPS = [os.path.join(HERE, "..", "scenarios", "vehicles", "fixtures", "three_vehicles.jsonl"),
         os.path.join(HERE, "..", "exchange", "fixtures", "awkward_store.jsonl")]


def run(program, *args):
    return subprocess.run([program, *args], capture_output=True, text=True, timeout=120)


def set_of(folder):
    """Each file's digest, or None for a file that is missing."""
    digests = []
    for name in FILES:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            digests.append(None)
            continue
        with open(path, "rb") as f:
            digests.append(hashlib.sha256(f.read()).hexdigest())
    return tuple(digests)


UNFINISHED = ".vantorel-export-unfinished"


def other_files(folder):
    """What a user keeps in the folder besides the export: a file and a
    folder with a file in it."""
    found = {}
    for at, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(at, name)
            if os.path.relpath(path, folder) in ("notes.txt", os.path.join("photos", "car.jpg")):
                with open(path, "rb") as f:
                    found[os.path.relpath(path, folder)] = f.read()
    return found


def kill_into_shared_folder(args, stores, sets, took, rng):
    """Kills of exports into a folder that holds other files; a message on
    failure, else None."""
    work = os.path.dirname(stores[0])
    target = os.path.join(work, "shared")
    os.makedirs(os.path.join(target, "photos"))
    kept = {"notes.txt": b"tyres in the garage\n", os.path.join("photos", "car.jpg"): b"\xff\xd8 not a photo"}
    for name, data in kept.items():
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)
    none = tuple(None for _ in FILES)
    check_store = os.path.join(work, "check.db")
    unfinished_seen = 0
    for n in range(args.kills):
        store = stores[n % 2]
        process = subprocess.Popen([args.program, "--export", target, "--force", "--store", store],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, took * 1.2))
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
        process.wait()
        if other_files(target) != kept:
            return f"after kill {n}, the other files of the folder changed"
        if os.path.lexists(os.path.join(target, UNFINISHED)):
            unfinished_seen += 1
            done = run(args.program, "--import", target, "--dry-run", "--store", check_store)
            said = f"{target} holds an export that was cut short"
            if done.returncode != 1 or said not in done.stderr or os.path.join(target, UNFINISHED) not in done.stderr:
                return f"after kill {n}, an import of the unfinished folder: exit code {done.returncode}, {done.stderr}"
            continue
        found = set_of(target)
        if found not in sets and found != none:
            mixed = [name for name, a, b in zip(FILES, found, sets[0]) if a != b]
            return f"after kill {n}, the folder holds a mixed set (differing from the first in {mixed})"
    done = run(args.program, "--export", target, "--force", "--store", stores[0])
    if done.returncode != 0:
        return f"the last export into the shared folder: {done.stderr}"
    left = sorted(set(os.listdir(target)) - set(FILES) - {"notes.txt", "photos"})
    if left or other_files(target) != kept or set_of(target) != sets[0]:
        return f"after the last export the shared folder holds {left} besides the export and its files"
    done = run(args.program, "--import", target, "--dry-run", "--store", check_store)
    if done.returncode != 0:
        return f"an import of the shared folder: {done.stderr}"
    print(f"export into a folder holding other files: {args.kills} runs, {unfinished_seen} left it unfinished, "
          "each refused by an import; never a mixed set otherwise")
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("runner")
    parser.add_argument("--kills", type=int, default=20)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vantorel-export-test-")
    env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, "data"))
    os.environ.update(env)
    try:
        stores, sets = [], []
        for i, dump in enumerate(DUMPS):
            store = os.path.join(work, f"store{i}.db")
            done = run(args.program, "--restore", dump, "--store", store)
            if done.returncode != 0:
                print(f"FAIL: restoring {dump}: {done.stderr}")
                return 1
            reference = os.path.join(work, f"reference{i}")
            done = run(args.program, "--export", reference, "--store", store)
            if done.returncode != 0:
                print(f"FAIL: exporting {store}: {done.stderr}")
                return 1
            stores.append(store)
            sets.append(set_of(reference))
        if sets[0] == sets[1]:
            print("FAIL: the two stores export the same files")
            return 1

        target = os.path.join(work, "out", "export")
        start = time.monotonic()
        run(args.program, "--export", target, "--store", stores[0])
        took = time.monotonic() - start
        rng = random.Random(23)
        killed = 0
        for n in range(args.kills):
            store = stores[(n + 1) % 2]
            process = subprocess.Popen([args.program, "--export", target, "--force", "--store", store],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, took * 1.2))
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
                killed += 1
            process.wait()
            found = set_of(target)
            if found not in sets:
                mixed = [name for name, a, b in zip(FILES, found, sets[0]) if a != b]
                print(f"FAIL: after kill {n}, the folder holds a mixed set (differing from the first in {mixed})")
                return 1
        done = run(args.program, "--export", target, "--force", "--store", stores[0])
        if done.returncode != 0:
            print(f"FAIL: the last export: {done.stderr}")
            return 1
        left = [name for name in os.listdir(os.path.dirname(target)) if name != "export"]
        if left:
            print(f"FAIL: left beside the export: {left}")
            return 1
        if set_of(target) != sets[0]:
            print("FAIL: the last export is not whole")
            return 1
        print(f"export: {args.kills} runs, {killed} killed mid-way; the folder always held one whole export")
        failed = kill_into_shared_folder(args, stores, sets, took, rng)
        if failed:
            print(f"FAIL: {failed}")
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
