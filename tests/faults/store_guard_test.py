#!/usr/bin/env python3
"""The store against what the system and other users can do to it: a second
copy on the same store, a dump taken while a large change commits, damaged
records, a folder others may write to, files that are not stores, and
resource limits. Each part drives the real executables (the program, run on
the offscreen platform, and the fault runner for what a user sees on the
screens) on stores of its own.

    store_guard_test.py PROGRAM FAULT_RUNNER --part PART

  copies     one writer per store: a second copy from another runtime folder
             or through a hard link is refused with a box naming the first,
             --restore is refused, --dump reads beside it; runtime folders
             and socket names that are not the user's alone are not used
  snapshot   dumps taken again and again while a vehicle with thousands of
             child records is renamed: each is the store before or after
  damaged    one damaged record in each table: the screens show the others
             and tell the damage once; --dump writes the others, names the
             damaged ones and fails; --raw-damaged keeps their bytes
  files      a shared folder with a planted log, a store left readable by
             all, a FIFO, a device and a socket at the store's path, a
             missing store, an endless line, a restore that fails; the
             start-up refusal box
  limits     no thread to be had (ulimit -u) and a file size limit
             (ulimit -f): failures told, nothing lost, no crash
  import     a file of 200,000 fill-ups (about 60 MB) read through to its
             refusal with a peak of memory far below the file's size
"""

import argparse
import contextlib
import hashlib
import json
import os
import resource
import signal
import socket
import sqlite3
import stat
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crash_test  # noqa: E402  (its populated store and operations)
import faultlib  # noqa: E402
from faultlib import Failure, say  # noqa: E402

TIMEOUT = 60
REFUSED_START = "Vantorel cannot open its store.\n\n"


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def file_hash(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def hashes(store, readers_index=True):
    """The store and its side files as they are now. Without the readers'
    index (-shm), which every copy that reads the store updates, for a store
    that another copy is working on meanwhile: the store and its log still
    show any write."""
    found = {}
    for suffix in ("", "-wal", "-journal") + (("-shm",) if readers_index else ()):
        if os.path.exists(store + suffix):
            found[suffix] = file_hash(store + suffix)
    return found


class Harness:
    def __init__(self, tools):
        self.tools = tools
        self.folder = tempfile.mkdtemp(prefix="vantorel-guard-")
        self.env = dict(os.environ)
        self.env.update({"QT_QPA_PLATFORM": "offscreen", "HOME": self.folder,
                         "XDG_DATA_HOME": os.path.join(self.folder, "data")})
        self.env.pop("VANTOREL_STORE", None)
        self.copies = []

    def close(self):
        for copy in self.copies:
            if copy.poll() is None:
                copy.kill()
                copy.wait()
        faultlib.remove_dir(self.folder)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def private_folder(self, name):
        folder = self.path(name)
        os.makedirs(folder, mode=0o700)
        return folder

    def run(self, *args, env=None, preexec=None, stdin=None):
        """The program with ARGS: (exit code, stdout bytes, stderr text)."""
        full_env = dict(self.env)
        full_env.update(env or {})
        done = subprocess.run([self.tools.program, *args], capture_output=True, env=full_env, timeout=TIMEOUT,
                              preexec_fn=preexec, stdin=stdin)
        return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")

    def start_copy(self, store, runtime, listening=None):
        """The program on STORE in the background, once it holds the store
        (its note beside the store names it) and has it open (its log and
        the readers' index are there) and, given LISTENING, once its socket
        is there."""
        env = dict(self.env)
        env["XDG_RUNTIME_DIR"] = runtime
        copy = subprocess.Popen([self.tools.program, "--store", store], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.copies.append(copy)
        deadline = time.monotonic() + TIMEOUT
        def holds():
            try:
                with open(store + "-lock") as note:
                    named = note.read().startswith(f"{copy.pid} ")
                return named and os.path.exists(store + "-wal") and os.path.exists(store + "-shm")
            except OSError:
                return False

        while not holds() or (listening and not os.path.exists(listening)):
            if copy.poll() is not None:
                raise Failure(f"the first copy ended ({copy.returncode}): {copy.stderr.read().decode()}")
            if time.monotonic() > deadline:
                raise Failure("the first copy did not take the store or listen")
            time.sleep(0.05)
        return copy

    def stop_copy(self, copy):
        copy.send_signal(signal.SIGTERM)
        copy.wait(timeout=TIMEOUT)

    def scenario(self, store, steps, env=None, label="scenario"):
        path = self.path(label.replace(" ", "_") + ".scn")
        with open(path, "w", encoding="utf-8") as f:
            f.write(f"# {label}\n" + "\n".join(steps) + "\n")
        status, lines = self.tools.scenario(path, store, env=env)
        if not faultlib.scenario_passed(status, lines):
            raise faultlib.scenario_failure(f"{label}: the scenario failed", lines)
        return lines

    def refused_start(self, store, reason, env=None, label="refused start"):
        """A start on STORE shows the box captioned "Vantorel" naming the
        store and REASON, and ends with exit code 1."""
        text = REFUSED_START + f'cannot open the store "{store}": {reason}'
        lines = self.scenario(store, ["start", f"expect message starting {quoted(text)}", "answer ok",
                                      "expect ended 1"], env=env, label=label)
        said = [line for line in lines if line.startswith("vantorel: ")]
        if not said or reason not in said[0]:
            raise Failure(f"{label}: the refusal did not reach standard error: {lines}")


def restored(harness, folder, tables, name="store.db"):
    store = os.path.join(folder, name)
    harness.tools.restore(faultlib.dump_text(tables), store)
    return store


# ---- One writer per store ---------------------------------------------------------

def socket_name(store, folder):
    """Where the program listens for its second start: the scope (the
    store's path, its bytes widened), class and title, hashed."""
    scope = os.path.realpath(store).encode()
    key = "".join(chr(b) for b in scope) + "\0VANTOREL\0Vantorel"
    digest = hashlib.sha256(key.encode("utf-16-le")).hexdigest()[:32]
    return os.path.join(folder, "vantorel-" + digest)


def copies_part(harness):
    folder = harness.private_folder("copies")
    store = restored(harness, folder, crash_test.populated_store(10))
    before = harness.tools.dump(store)
    first = harness.start_copy(store, harness.private_folder("run-first"))
    holder = f"it is in use by another copy of Vantorel (process {first.pid} on {socket.gethostname()})"
    os.link(store, harness.path("copies", "linked.db"))
    linked = harness.path("copies", "linked.db")

    # (case, store path of the second start, what the box says)
    second_starts = [
        ("another runtime folder", store, holder),
        ("through a hard link", linked, "it is in use by another copy of Vantorel; only one copy"),
    ]
    for case, path, reason in second_starts:
        untouched = hashes(store, readers_index=False)
        harness.refused_start(path, reason, env={"XDG_RUNTIME_DIR": harness.private_folder("run-" + case)},
                              label=f"second start {case}")
        if hashes(store, readers_index=False) != untouched:
            raise Failure(f"second start {case}: the store changed")
        say(f"  second start {case}: refused with a box, the store untouched")

    with open(harness.path("copies", "none.jsonl"), "w") as f:
        f.write('{"format":"vantorel-store","version":1}\n')
    code, _, err = harness.run("--restore", harness.path("copies", "none.jsonl"), "--store", store)
    if code == 0 or "in use by another copy" not in err:
        raise Failure(f"--restore on a store in use: exit code {code}, {err.strip()}")
    say("  --restore on the store in use: refused")
    if harness.tools.dump(store) != before:
        raise Failure("--dump beside the running copy differs from the store")
    say("  --dump beside the running copy: the store as it is")
    harness.stop_copy(first)
    if harness.tools.dump(store) != before:
        raise Failure("the first copy's records changed")
    say("  the first copy's records intact")

    runtime_cases(harness)


def runtime_cases(harness):
    """Runtime folders and socket names another user could have made, or
    that cannot hold a socket: the program never uses them, and what sits at
    the socket's name stays as it is."""

    def shared(folder, store):
        os.chmod(folder, 0o777)

    def long_path(folder, store):
        pass

    def regular_file(folder, store):
        with open(socket_name(store, folder), "w") as f:
            f.write("mine\n")

    def foreign_socket(folder, store):
        server = socket.socket(socket.AF_UNIX)
        server.bind(socket_name(store, folder))
        server.close()
        os.chown(socket_name(store, folder), 65534, 65534)

    # (case, how the runtime folder is made, whether a second start finds the
    # first through a socket elsewhere, root only)
    cases = [
        ("a runtime folder others may write to", shared, True, False),
        ("a runtime folder too long for a socket's name", long_path, True, False),
        ("a regular file at the socket's name", regular_file, False, False),
        ("another user's socket at the socket's name", foreign_socket, False, True),
    ]
    for case, make, found, root_only in cases:
        if root_only and os.geteuid() != 0:
            say(f"  {case}: skipped (not root)")
            continue
        base = harness.private_folder("rt-" + str(cases.index((case, make, found, root_only))))
        runtime = base if "long" not in case else os.path.join(base, "r" * 60, "u" * 60)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        store = restored(harness, harness.private_folder("st-" + os.path.basename(base)), {})
        make(runtime, store)
        name = socket_name(store, runtime)
        kept = os.lstat(name) if os.path.lexists(name) else None
        kept_bytes = file_hash(name) if kept and stat.S_ISREG(kept.st_mode) else None
        fallback = f"/tmp/vantorel-{os.getuid()}"
        first = harness.start_copy(store, runtime, socket_name(store, fallback) if found else None)
        if found:
            code, _, err = harness.run("--store", store, env={"XDG_RUNTIME_DIR": runtime})
            if code != 0:
                raise Failure(f"{case}: the second start did not find the first ({code}): {err.strip()}")
            placed = [n for n in os.listdir(runtime) if n.startswith("vantorel-")]
            if "others" in case and placed:
                raise Failure(f"{case}: the program put its socket there: {placed}")
        else:
            harness.refused_start(store, "it is in use by another copy", env={"XDG_RUNTIME_DIR": runtime},
                                  label=case)
            now = os.lstat(name)
            if (now.st_mode, now.st_uid, now.st_ino) != (kept.st_mode, kept.st_uid, kept.st_ino) or \
                    (kept_bytes and file_hash(name) != kept_bytes):
                raise Failure(f"{case}: what sat at the socket's name was changed")
        if first.poll() is not None:
            raise Failure(f"{case}: the first copy ended")
        harness.stop_copy(first)
        say(f"  {case}: " + ("the second start finds the first elsewhere" if found
                             else "left as it was; the second start refused by the store's lock"))


# ---- One view for a dump --------------------------------------------------------

def snapshot_part(harness):
    """Dumps held in the middle of the store (their output not read, so they
    wait with a pipe full) while the rename commits, and dumps taken again
    and again meanwhile: each is the store before the rename or after it."""
    folder = harness.private_folder("snapshot")
    store = restored(harness, folder, crash_test.populated_store(5000))
    normal = lambda text: crash_test.TIME_WITHIN_MINUTE.sub(r"\1", text)  # noqa: E731
    before = normal(harness.tools.dump(store))
    steps = ["start", "expect screen 110"] + [s.replace("<op>", "") for s in crash_test.OPERATIONS["vehicle rename"]]
    held = [subprocess.Popen([harness.tools.program, "--dump", "--store", store], env=harness.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(3)]
    time.sleep(1)  # each has filled its pipe, a few hundred records into the fuel table
    dumps = []
    problems = []
    done = threading.Event()

    def dumper():
        while not done.is_set():
            code, out, err = harness.run("--dump", "--store", store)
            if code != 0:
                problems.append(f"--dump failed ({code}): {err.strip()}")
                return
            dumps.append(normal(out.decode("utf-8")))

    workers = [threading.Thread(target=dumper) for _ in range(3)]
    for worker in workers:
        worker.start()
    try:
        harness.scenario(store, steps, label="rename under dumps")
    finally:
        done.set()
        for worker in workers:
            worker.join()
    for dump in held:
        out, err = dump.communicate(timeout=TIMEOUT)
        if dump.returncode != 0:
            problems.append(f"a held --dump failed ({dump.returncode}): {err.decode().strip()}")
        elif normal(out.decode("utf-8")) != before:
            problems.append("a dump held while the rename committed is not the store before it")
    if problems:
        raise Failure(problems[0])
    after = normal(harness.tools.dump(store))
    if after == before:
        raise Failure("the rename changed nothing")
    torn = [d for d in dumps if d not in (before, after)]
    if torn:
        raise Failure(f"{len(torn)} of {len(dumps)} dumps are neither the store before nor after the rename")
    say(f"  3 dumps held in the fuel table while a vehicle with 30,000 child records was renamed: each the "
        f"store before; {len(dumps)} dumps meanwhile: {sum(d == before for d in dumps)} before, "
        f"{sum(d == after for d in dumps)} after, none between")


# ---- Damaged records --------------------------------------------------------------

# (table, which of its records in stored order is damaged, its owner)
DAMAGED = [
    ("Tarrowvindle_Vehicle", 1, crash_test.TWIN),
    ("Tarrowvindle_Fuel", 0, crash_test.TARGET),
    ("Tarrowvindle_Repair", 0, crash_test.TARGET),
    ("Tarrowvindle_Maintain", 0, crash_test.TARGET),
    ("Tarrowvindle_Expenses", 0, crash_test.TARGET),
    ("Tarrowvindle_Trip", 0, crash_test.TARGET),
    ("Tarrowvindle_Keydates", 0, crash_test.OTHER),
]

# (log, vehicle-list command, list template, list view, New, form Save, list Cancel)
LOGS = [
    ("fuel", 7312, 112, 1035, 1037, 1031, 1036),
    ("repair", 7313, 114, 1046, 1047, 1044, 1048),
    ("maintenance", 7314, 116, 1062, 1063, 1059, 1064),
    ("other expenses", 7316, 117, 1075, 1076, 1085, 1077),
    ("trip", 7315, 120, 1102, 1103, 1090, 1104),
]


def damage(store):
    """Cuts the last three bytes off one record of each table; gives
    {table: (record id, the bytes now stored)}."""
    connection = sqlite3.connect(store)
    damaged = {}
    try:
        for table, index, _ in DAMAGED:
            (table_id,) = connection.execute("SELECT id FROM tables WHERE name = ?",
                                             (table.encode("utf-16-le"),)).fetchone()
            (record,) = connection.execute("SELECT id FROM records WHERE table_id = ? ORDER BY id LIMIT 1 "
                                           "OFFSET ?", (table_id, index)).fetchone()
            connection.execute("UPDATE records SET props = substr(props, 1, length(props) - 3) "
                               "WHERE table_id = ? AND id = ?", (table_id, record))
            (stored,) = connection.execute("SELECT props FROM records WHERE table_id = ? AND id = ?",
                                           (table_id, record)).fetchone()
            damaged[table] = (record, bytes(stored))
        connection.commit()
    finally:
        connection.close()
    return damaged


def damaged_part(harness):
    folder = harness.private_folder("damaged")
    tables = crash_test.populated_store(12)
    store = restored(harness, folder, tables)
    damaged = damage(store)
    expected = {name: [r for i, r in enumerate(records) if not any(t == name and i == n for t, n, _ in DAMAGED)]
                for name, records in tables.items()}

    # --dump: every other record, each damaged one named, a failure.
    code, out, err = harness.run("--dump", "--store", store)
    if code == 0 or faultlib.parse_dump(out.decode("utf-8")) != expected:
        raise Failure(f"--dump of a store with damaged records: exit code {code}, or not every sound record")
    for table, (record, stored) in damaged.items():
        line = f"table {table}, record {record}, {len(stored)} bytes"
        if line not in err:
            raise Failure(f"--dump does not name the damaged record ({line}): {err}")
    say(f"  --dump: every sound record written, the 7 damaged ones named, exit code {code}")

    code, out, err = harness.run("--dump", "--raw-damaged", "--store", store)
    kept = {}
    for line in out.decode("utf-8").splitlines():
        if line.startswith('{"damaged"'):
            value = json.loads(line)["damaged"]
            kept[value["record"]] = bytes.fromhex(value["bytes"])
    if code == 0 or kept != {record: stored for record, stored in damaged.values()}:
        raise Failure(f"--dump --raw-damaged: exit code {code}, kept {len(kept)} of 7 damaged records' bytes")
    raw = harness.path("damaged", "raw.jsonl")
    with open(raw, "wb") as f:
        f.write(out)
    code, _, err = harness.run("--restore", raw, "--store", harness.path("damaged", "again.db"))
    if code == 0 or "damaged record" not in err or os.path.exists(harness.path("damaged", "again.db")):
        raise Failure(f"a raw dump restored without a word: {code} {err.strip()}")
    say("  --dump --raw-damaged: the damaged records' bytes kept exactly; a restore of it names their lines")

    counts = "".join(f"1 record of the table {table}\n" for table, _, _ in DAMAGED)
    told = ("Some records in the store cannot be read and are not shown:\n\n" + counts +
            "\nEvery other record shows and works. To get every record out, the damaged ones as their "
            f'stored bytes, run:\n\nvantorel --dump --raw-damaged --store "{store}" > records.jsonl')
    shown = len([r for r in tables["Tarrowvindle_Fuel"] if faultlib.owner("Tarrowvindle_Fuel", r) == crash_test.TARGET]) - 1
    steps = ["start", f"expect message {quoted(told)}", "answer ok", "expect screen 110", "expect rows 1007 2"]
    for log, command, list_template, list_view, new, save, cancel in LOGS:
        steps += [f"# The {log} log: every other entry, and a new one numbered.", "tap 1007 row 0",
                  f"choose {command}", f"expect screen {list_template}", "expect no message",
                  f"expect rows {list_view} {shown}", f"press {new}", f"press {save}",
                  "expect no message", f"expect rows {list_view} {shown + 1}", f"press {cancel}"]
    harness.scenario(store, steps, label="damaged records on the screens")
    after = faultlib.parse_dump(harness.run("--dump", "--store", store)[1].decode("utf-8"))
    for name, first in crash_test.FIRST_NUMBER.items():
        numbers = [faultlib.record_number(r) for r in after[name]]
        if len(set(numbers)) != len(numbers) or numbers[-1] != first + len(tables[name]):
            raise Failure(f"{name}: the new entry's number is not the next one: {numbers[-3:]}")
    say("  the screens: one box naming the 7 tables' damage, every other record shown, new entries saved "
        "and numbered")


# ---- The file and its folder ------------------------------------------------------

def plant_log(store):
    """A write-ahead log, made on a copy of the store, that would rename the
    first vehicle if SQLite replayed it into the store."""
    copy = store + ".copy"
    with open(store, "rb") as source, open(copy, "wb") as target:
        target.write(source.read())
    connection = sqlite3.connect(copy, isolation_level=None)
    connection.execute("PRAGMA journal_mode = WAL")
    connection.execute("PRAGMA wal_autocheckpoint = 0")
    connection.execute("DELETE FROM records")
    with open(copy + "-wal", "rb") as log:
        planted = log.read()
    connection.close()
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(copy + suffix):
            os.remove(copy + suffix)
    with open(store + "-wal", "wb") as log:
        log.write(planted)


def files_part(harness):
    # A folder others may write to, with a log planted beside the store.
    shared = harness.private_folder("shared")
    store = restored(harness, shared, crash_test.populated_store(2))
    plant_log(store)
    os.chmod(shared, 0o777)
    untouched = hashes(store)
    code, _, err = harness.run("--dump", "--store", store)
    if code == 0 or "can be written by other users" not in err or hashes(store) != untouched:
        raise Failure(f"a store in a shared folder: exit code {code}, {err.strip()}")
    harness.refused_start(store, f'its folder "{shared}" can be written by other users', label="shared folder")
    if hashes(store) != untouched:
        raise Failure("the planted log was replayed")
    os.remove(store + "-wal")
    code, _, err = harness.run("--dump", "--accept-shared-folder", "--store", store)
    if code != 0:
        raise Failure(f"--dump --accept-shared-folder: exit code {code}, {err.strip()}")
    os.chmod(shared, 0o700)
    say("  a folder others may write to, a log planted: --dump and the program refuse it, nothing replayed; "
        "--accept-shared-folder takes it")

    # A store, its log and its index left readable by everyone.
    private = harness.private_folder("open")
    store = restored(harness, private, crash_test.populated_store(2))
    copy = harness.start_copy(store, harness.private_folder("run-open"))
    copy.kill()
    copy.wait()
    for suffix in ("", "-wal", "-shm"):
        os.chmod(store + suffix, 0o644)
    copy = harness.start_copy(store, harness.private_folder("run-open-again"))
    modes = {"store" + suffix: oct(os.stat(store + suffix).st_mode & 0o777) for suffix in ("", "-wal", "-shm")}
    harness.stop_copy(copy)
    if set(modes.values()) != {"0o600"}:
        raise Failure(f"a store left at 0644: modes {modes}")
    say(f"  a store left at 0644 with its log and index: all made 0600 on open ({', '.join(modes)})")

    # Nothing but a regular file: each refused at once, left as it is.
    odd = harness.private_folder("odd")
    fifo = os.path.join(odd, "fifo.db")
    os.mkfifo(fifo, 0o600)
    bound = socket.socket(socket.AF_UNIX)
    bound.bind(os.path.join(odd, "socket.db"))
    empty = os.path.join(odd, "empty.jsonl")
    with open(empty, "w") as f:
        f.write('{"format":"vantorel-store","version":1}\n')
    for case, path in [("a FIFO", fifo), ("a socket", os.path.join(odd, "socket.db")), ("a device", "/dev/null")]:
        for args in (["--dump"], ["--restore", empty]):
            code, _, err = harness.run(*args, "--store", path)
            if code == 0 or "not a regular file" not in err:
                raise Failure(f"{case} at the store's path, {args[0]}: exit code {code}, {err.strip()}")
        say(f"  {case} at the store's path: --dump and --restore refuse it at once")
    harness.refused_start(fifo, "it is not a regular file", label="FIFO")
    if not stat.S_ISFIFO(os.lstat(fifo).st_mode):
        raise Failure("the FIFO was replaced")
    bound.close()

    # Input and paths that must make nothing.
    missing = harness.path("odd", "typo", "x.db")
    code, out, err = harness.run("--dump", "--store", missing)
    if code == 0 or "there is no store" not in err or out or os.path.exists(harness.path("odd", "typo")):
        raise Failure(f"--dump of a missing store: exit code {code}, {err.strip()}")
    say("  --dump of a missing store: says so, exits 1, makes nothing")

    new = harness.path("odd", "new.db")
    usage = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    code, _, err = harness.run("--restore", "/dev/zero", "--store", new)
    grown = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if code == 0 or "line 1: the line is longer than 64 MiB" not in err or os.path.exists(new):
        raise Failure(f"--restore /dev/zero: exit code {code}, {err.strip()}")
    if grown > max(usage, 256 * 1024):
        raise Failure(f"--restore /dev/zero held {grown // 1024} MiB")
    say(f"  --restore /dev/zero: line 1 refused past 64 MiB ({max(grown, usage) // 1024} MiB at most), "
        "no file left")

    bad = harness.path("odd", "bad.jsonl")
    with open(bad, "w") as f:
        f.write('{"format":"vantorel-store","version":1}\n{"table":"T"}\n{"props":[[1,"i4",1]]}\n{"props":\n')
    code, _, err = harness.run("--restore", bad, "--store", new)
    left = [n for n in os.listdir(odd) if n.startswith("new.db")]
    if code == 0 or "line 4" not in err or left:
        raise Failure(f"a failed --restore into a new store: exit code {code}, files left {left}")
    say("  a failed --restore into a new store: line 4 named, no file left")

    text = os.path.join(odd, "notes.db")
    with open(text, "w") as f:
        f.write("my shopping list\n")
    harness.refused_start(text, "it is not a Vantorel store", label="not a store")
    say("  a store that cannot be opened at start-up: a box captioned \"Vantorel\" names it and why, "
        "standard error too, exit code 1")


# ---- An import's memory ----------------------------------------------------------

FUELLY_HEADER = ("car_name,model,mpg,odometer,miles,gallons,price,city_percentage,fuelup_date,date_added,tags,"
                 "notes,missed_fuelup,partial_fuelup,latitude,longitude,brand\n")


def write_fillups(path, rows):
    """A Fuelly web export of ROWS fill-ups of one car, each a day of its own
    and with notes of 200 characters, so that a row is about 300 bytes."""
    padding = "x" * 180
    with open(path, "w", newline="") as f:
        f.write(FUELLY_HEADER)
        for i in range(rows):
            day, month, year = i % 28 + 1, i // 28 % 12 + 1, 1900 + i // (28 * 12)
            f.write(f"Big car,Model,30.1,{10000 + i * 300},300,{8 + i % 7}.{i % 1000:03d},3.{i % 1000:03d},50,"
                    f"{year:04d}-{month:02d}-{day:02d},{year:04d}-{month:02d}-{day:02d},,note {i:07d} {padding},"
                    f"0,0,,,Station {i % 40}\n")


def run_measured(harness, *args):
    """The program with ARGS: (exit code, stderr text, its own peak resident
    memory in KiB), the peak taken from wait4 for that one child."""
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen([harness.tools.program, *args], stdout=subprocess.DEVNULL, stderr=err,
                                 env=harness.env)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        return child.returncode, err.read().decode("utf-8", "replace"), usage.ru_maxrss


def import_part(harness):
    folder = harness.private_folder("import")
    # What the program itself takes: a small file of the same rows, imported.
    small = os.path.join(folder, "small.csv")
    write_fillups(small, 1000)
    code, err, floor = run_measured(harness, "--import", small, "--store", os.path.join(folder, "small.db"))
    if code != 0:
        raise Failure(f"an import of 1,000 fill-ups: exit code {code}, {err.strip()}")

    big = os.path.join(folder, "big.csv")
    write_fillups(big, 200000)
    size = os.path.getsize(big)
    store = os.path.join(folder, "big.db")
    code, err, peak = run_measured(harness, "--import", big, "--store", store)
    refusal = "the fuel entries can take 31767 more, and the import has 200000 new ones; nothing was imported"
    if code != 1 or refusal not in err or os.path.exists(store):
        raise Failure(f"an import of 200,000 fill-ups: exit code {code}, {err.strip()}")
    # The file was read through twice before the refusal; what it held of the
    # file at once is what the peak has beyond the small import's.
    if (peak - floor) * 1024 > size // 8:
        raise Failure(f"an import of a file of {size // 2**20} MiB peaked at {peak // 1024} MiB, "
                      f"{(peak - floor) // 1024} MiB above an import of 1,000 rows")
    say(f"  a file of 200,000 fill-ups ({size // 2**20} MiB): refused as more than the log takes, at a peak of "
        f"{peak // 1024} MiB ({floor // 1024} MiB for 1,000 rows)")


# ---- Resource limits --------------------------------------------------------------

def as_nobody_without_threads():
    """For the child: no new thread or process. The limit binds only users
    other than root, so root runs the child as nobody."""
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)
    resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))


def limits_part(harness):
    big = faultlib.dump_text(crash_test.populated_store(3000))
    dump = harness.path("big.jsonl")
    with open(dump, "w", encoding="utf-8") as f:
        f.write(big)
    os.chmod(harness.folder, 0o755)
    os.chmod(dump, 0o644)

    # No thread for copying the log into the file after a large commit.
    folder = harness.private_folder("threads")
    if os.geteuid() == 0:
        os.chown(folder, 65534, 65534)
    store = os.path.join(folder, "store.db")
    code, _, err = harness.run("--version", preexec=as_nobody_without_threads)
    if code != 0:
        say(f"  no threads: skipped, the program cannot run as another user here ({err.strip()})")
    else:
        code, _, err = harness.run("--restore", dump, "--store", store, preexec=as_nobody_without_threads)
        if code != 0:
            raise Failure(f"--restore with no thread to be had: exit code {code}, {err.strip()}")
        # Root's dump of a store in nobody's folder accepts the folder.
        code, out, err = harness.run("--dump", "--accept-shared-folder", "--store", store)
        if code != 0 or faultlib.parse_dump(out.decode("utf-8")) != faultlib.parse_dump(big):
            raise Failure("with no thread to be had, the store is not the dump")
        say("  no threads (ulimit -u): the large restore commits, the log is copied at the close")

    # A file size limit: the write fails and is told, nothing is half done.
    limit = 256 * 1024

    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    new = harness.path("limited.db")
    code, _, err = harness.run("--restore", dump, "--store", new, preexec=limited)
    if code != 1 or "cannot write to the store" not in err or os.path.exists(new):
        raise Failure(f"--restore past ulimit -f: exit code {code}, {err.strip()}")
    say(f"  ulimit -f {limit // 1024} KiB: the restore fails with \"{err.strip().split(': ')[-1]}\", no file left")

    folder = harness.private_folder("fsize")
    store = restored(harness, folder, crash_test.populated_store(1000))
    before = harness.tools.dump(store)
    told = f'The vehicle was not saved.\n\ncannot write to the store "{store}": '
    steps = ["start", "expect screen 110", "tap 1007 row 0", "choose 7310", 'type 1015 "BIG 2"', "press 1004",
             f"expect message starting {quoted(told)}", "answer ok", "press 1005", "expect screen 110"]
    old = resource.getrlimit(resource.RLIMIT_FSIZE)
    # The log may grow to 512 KiB: the rename needs more.
    resource.setrlimit(resource.RLIMIT_FSIZE, (2 * limit, old[1]))
    try:
        harness.scenario(store, steps, label="rename past ulimit -f")
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, old)
    if harness.tools.dump(store) != before:
        raise Failure("past ulimit -f, the store changed")
    say(f"  ulimit -f {2 * limit // 1024} KiB: a rename of 5,000 child records told and rolled back, the store "
        "as it was")


PARTS = {"copies": copies_part, "snapshot": snapshot_part, "damaged": damaged_part, "files": files_part,
         "limits": limits_part, "import": import_part}


def run(args):
    tools = faultlib.Tools(args.program, args.runner)
    harness = Harness(tools)
    try:
        say(f"{args.part}:")
        PARTS[args.part](harness)
    finally:
        harness.close()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("runner")
    parser.add_argument("--part", choices=sorted(PARTS), required=True)
    args = parser.parse_args()
    faultlib.main_guard(lambda: run(args))


if __name__ == "__main__":
    main()
