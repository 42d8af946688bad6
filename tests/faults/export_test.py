#!/usr/bin/env python3
"""--export killed at random moments: the export's folder holds the seven
files of one export, whole, never some of an earlier export beside some of a
later one, and what a killed export left beside the folder is gone after the
next export.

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
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
