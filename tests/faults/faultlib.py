"""What the fault harnesses share: the program's executables, stores made
from dumps, runs of scenarios on a store of our own, and the checks of a
store that every harness makes."""

import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests

TABLES = ["Tarrowvindle_Vehicle", "Tarrowvindle_Fuel", "Tarrowvindle_Repair",
          "Tarrowvindle_Maintain", "Tarrowvindle_Expenses", "Tarrowvindle_Trip",
          "Tarrowvindle_Keydates"]

# Table name: (property count, vehicle name position, vehicle key position,
# whether property 1 is a record number).
LAYOUT = {
    "Tarrowvindle_Vehicle": (13, 13, 10, True),
    "Tarrowvindle_Fuel": (13, 12, 13, True),
    "Tarrowvindle_Repair": (11, 10, 11, True),
    "Tarrowvindle_Maintain": (11, 10, 11, True),
    "Tarrowvindle_Expenses": (11, 10, 11, True),
    "Tarrowvindle_Trip": (15, 14, 15, True),
    "Tarrowvindle_Keydates": (12, 11, 12, False),
    # The tables of our own, made by their first record.
    "Vantorel_ExpiryFlags": (4, 3, 4, False),
    "Vantorel_Reminders": (11, 10, 11, True),
}

PROGRAM_TIMEOUT = 120


class Failure(Exception):
    pass


class Tools:
    """The two executables: the program (for --dump and --restore) and the
    fault runner (vantorel-fault-scenario)."""

    def __init__(self, program, runner):
        self.program = os.path.abspath(program)
        self.runner = os.path.abspath(runner)

    def restore(self, dump_text, store):
        """A new store file holding the dump."""
        for suffix in ("", "-wal", "-shm", "-journal"):
            if os.path.exists(store + suffix):
                os.remove(store + suffix)
        with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False, encoding="utf-8") as f:
            f.write(dump_text)
            path = f.name
        try:
            done = subprocess.run([self.program, "--restore", path, "--store", store],
                                  capture_output=True, text=True, timeout=PROGRAM_TIMEOUT)
        finally:
            os.remove(path)
        if done.returncode != 0:
            raise Failure(f"vantorel --restore failed ({done.returncode}): {done.stderr.strip()}")

    def dump(self, store):
        """The store's dump as text; Failure when the program cannot open it."""
        done = subprocess.run([self.program, "--dump", "--store", store],
                              capture_output=True, timeout=PROGRAM_TIMEOUT)
        if done.returncode != 0:
            raise Failure(f"vantorel --dump cannot read {store} ({done.returncode}): "
                          f"{done.stderr.decode('utf-8', 'replace').strip()}")
        return done.stdout.decode("utf-8")

    def scenario(self, scenario_file, store, env=None, on_line=None, timeout=PROGRAM_TIMEOUT):
        """Runs one scenario file in one process, the program on `store`.
        `on_line(line, process)` sees each line the run prints, as it comes.
        Gives (exit status, lines)."""
        with tempfile.TemporaryDirectory(prefix="vantorel-fault-tmp-") as tmp:
            full_env = dict(os.environ)
            full_env.update({"QT_QPA_PLATFORM": "offscreen", "VANTOREL_FAULT_STORE": store,
                             "TMPDIR": tmp, "XDG_RUNTIME_DIR": tmp})
            full_env.update(env or {})
            # --run-one runs the file in this very process, which prints its
            # progress ("#step LINE SOURCE") as it goes: a kill can be aimed.
            process = subprocess.Popen([self.runner, "--run-one", scenario_file],
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       env=full_env, start_new_session=True)
            lines = []
            deadline = time.monotonic() + timeout
            for raw in process.stdout:
                line = raw.decode("utf-8", "replace").rstrip("\n")
                lines.append(line)
                if on_line:
                    on_line(line, process)
                if time.monotonic() > deadline:
                    process.kill()
                    break
            process.stdout.close()
            try:
                status = process.wait(timeout=max(1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                process.kill()
                status = process.wait()
                lines.append(f"(no end after {timeout} s; killed)")
            return status, lines


def scenario_passed(status, lines):
    return status == 0 and "#result pass" in lines


def failures_of(lines):
    """The lines of a run that are not progress: failures and program output."""
    return [line for line in lines if not line.startswith("#step ") and not line.startswith("#result")]


QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}


def first_difference(line):
    """For a runner's "expected "X" ..., found "Y"" line: where the two texts
    part, by character and code point; None for another line."""
    texts = [re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), t) for t in QUOTED.findall(line)]
    if "expected" not in line or len(texts) < 2:
        return None
    expected, found = texts[0], texts[-1]
    for at, (want, got) in enumerate(zip(expected, found)):
        if want != got:
            return f"character {at + 1} differs: expected U+{ord(want):04X}, found U+{ord(got):04X}"
    if len(expected) == len(found):
        return None
    return f"expected {len(expected)} characters, found {len(found)}"


def scenario_failure(what, lines):
    """A Failure whose first line says which step failed and how, briefly."""
    failures = failures_of(lines)
    step = next((line for line in failures if re.match(r"\S+\.scn:\d+: ", line)), None)
    if step is None:
        return Failure(f"{what}\n  " + "\n  ".join(failures[-15:]))
    where = step.split(": ", 1)[0]
    difference = first_difference(step)
    brief = f"{what} at {os.path.basename(where)}" + (f": {difference}" if difference else "")
    return Failure(brief + "\n  " + "\n  ".join(failures[-15:]))


# ---- Dumps ---------------------------------------------------------------------

def dump_text(tables):
    """A dump from {table: [record, ...]}, each record a list of
    [id, type, value]; tables in catalogue order, every one named."""
    lines = [json.dumps({"format": "vantorel-store", "version": 1})]
    for name in TABLES:
        lines.append(json.dumps({"table": name}))
        for record in tables.get(name, []):
            lines.append(json.dumps({"props": record}, ensure_ascii=False, separators=(",", ":")))
    return "\n".join(lines) + "\n"


def parse_dump(text):
    """{table: [record, ...]} from a dump, tables in stored order."""
    tables = {}
    current = None
    for number, line in enumerate(text.splitlines(), 1):
        if not line:
            continue
        value = json.loads(line)
        if "format" in value:
            continue
        if "table" in value:
            current = value["table"]
            tables[current] = []
        elif "props" in value and current is not None:
            tables[current].append(value["props"])
        else:
            raise Failure(f"dump line {number} is neither a table nor a record: {line[:80]}")
    return tables


def text_at(record, position):
    if position < 1 or position > len(record):
        return None
    prop = record[position - 1]
    return prop[2] if prop[1] == "text" else None


def record_number(record):
    """Property 1's low 16 bits as a signed number, as the program reads it."""
    if not record or record[0][1] != "i4":
        return None
    low = record[0][2] & 0xFFFF
    return low - 0x10000 if low >= 0x8000 else low


def owner(table, record):
    _, name, key, _ = LAYOUT[table]
    return (text_at(record, name), text_at(record, key))


# ---- What every store must be --------------------------------------------------

def sqlite_integrity(store):
    """SQLite's own check, on a read-only connection (on a read-only file
    system, where no log can be, as an immutable file)."""
    read_only = os.statvfs(os.path.dirname(os.path.abspath(store))).f_flag & os.ST_RDONLY
    connection = sqlite3.connect(f"file:{store}?{'immutable=1' if read_only else 'mode=ro'}", uri=True)
    try:
        rows = connection.execute("PRAGMA integrity_check").fetchall()
    finally:
        connection.close()
    return [row[0] for row in rows]


def store_problems(tools, store):
    """Why the store is not sound: it must open in the program, pass SQLite's
    integrity check, hold no child record of a vehicle that is not there and
    no record number twice in a table. Gives (problems, dump text)."""
    problems = []
    try:
        text = tools.dump(store)
    except Failure as failure:
        return [str(failure)], None
    integrity = sqlite_integrity(store)
    if integrity != ["ok"]:
        problems.append("integrity_check: " + "; ".join(integrity[:5]))
    tables = parse_dump(text)
    vehicles = {owner("Tarrowvindle_Vehicle", r) for r in tables.get("Tarrowvindle_Vehicle", [])}
    for table, records in tables.items():
        if table not in LAYOUT:
            problems.append(f"a table of another program: {table}")
            continue
        numbered = LAYOUT[table][3]
        seen = {}
        for index, record in enumerate(records, 1):
            if table != "Tarrowvindle_Vehicle" and owner(table, record) not in vehicles:
                problems.append(f"{table} record {index} belongs to no vehicle: {owner(table, record)}")
            if numbered:
                number = record_number(record)
                if number in seen:
                    problems.append(f"{table} records {seen[number]} and {index} share the number {number}")
                seen.setdefault(number, index)
    return problems, text


def make_store_dir(prefix):
    return tempfile.mkdtemp(prefix=prefix)


def remove_dir(path):
    shutil.rmtree(path, ignore_errors=True)


def say(*parts):
    print(*parts, flush=True)


def main_guard(run):
    """Runs `run()`, turning a Failure into a message and exit code 1."""
    try:
        sys.exit(run())
    except Failure as failure:
        say(f"FAILED: {failure}")
        sys.exit(1)
