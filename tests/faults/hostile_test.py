#!/usr/bin/env python3
"""Bad input: every text field of every form typed, key by key, full to its
limit with hostile text: quotes, apostrophes, backslashes, SQL, format
specifiers, right-to-left and combining marks, emoji and other surrogate
pairs, markup, and line breaks where the field takes them. Each text must
be stored exactly as typed, shown so in the lists and the captions, loaded
so by Edit, shown so in every confirmation question, carried along by a
rename, and come back unchanged from a dump restored and dumped again.

    hostile_test.py PROGRAM FAULT_RUNNER --part texts|limits [--write FOLDER]

  texts   the whole story above, on one vehicle and an entry of each log;
  limits  the edge of every limit, where the last character typed would pass
          it: a two-unit emoji with one unit left, a format or private-use
          character, a combining mark or a line break with none left; the
          character must be refused, and whatever was typed stored as shown.

--write FOLDER keeps the generated scenario there.
"""

import argparse
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib  # noqa: E402
from faultlib import Failure, say  # noqa: E402

# Each piece is typed whole or not at all, so no surrogate pair is split.
PIECES = ['"', "'", "\\", "'; DROP TABLE records; --", "%s%n%d", " %x%%", "\u200f", "\u202e",
          "e\u0301", "\u0308", "\U0001F600", "\U0001D11E", "<b>&amp;</b>", "\u05e9\u05dc\u05d5\u05dd",
          "\\n", "${HOME}", "\u00a0", "\U0001F697", "\u4e2d"]
LINE_PIECES = PIECES + ["\n", "\n\n"]
DIGITS_TYPED = "9'8\"7%6;5\\4 3\u200f2\U0001F6001-0"  # a digits-only field keeps the digits, at most its limit

PLAIN = {"name": "Plain  P 1", "key": "1"}
PICKED = ("2003-05-20", "05/20/2003")


def units(text):
    """Length in UTF-16 units, as the program counts it."""
    return len(text.encode("utf-16-le")) // 2


def device_length(text, multi_line):
    """A multi-line field stores each line break as CR LF, two units."""
    return units(text) + (text.count("\n") if multi_line else 0)


def hostile(limit, offset, multi_line=False):
    """Hostile text exactly `limit` units long (as the field counts)."""
    pieces = LINE_PIECES if multi_line else PIECES
    text = ""
    i = offset
    misses = 0
    while misses < len(pieces):
        piece = pieces[i % len(pieces)]
        i += 1
        if device_length(text + piece, multi_line) <= limit:
            text += piece
            misses = 0
        else:
            misses += 1
    return text + "'" * (limit - device_length(text, multi_line))


def stored(text, multi_line):
    return text.replace("\n", "\r\n") if multi_line else text


def digits_of(text, limit):
    return "".join(c for c in text if "0" <= c <= "9")[:limit]


def quoted(text):
    """A scenario's "text", escaped."""
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\r", "\\r").replace("\n", "\\n")
    return f'"{escaped}"'


# ---- The forms ------------------------------------------------------------------------

class Field:
    def __init__(self, control, limit, prop, multi_line=False, digits=False):
        self.control, self.limit, self.prop = control, limit, prop
        self.multi_line, self.digits = multi_line, digits

    def typed(self, offset):
        return DIGITS_TYPED if self.digits else hostile(self.limit, offset + self.control, self.multi_line)

    def kept(self, offset):
        """What the field holds and the store keeps."""
        if self.digits:
            return digits_of(DIGITS_TYPED, self.limit)
        return stored(self.typed(offset), self.multi_line)


# Name, plate, odometer, policy, agent, second agent field, phone, location.
VEHICLE_FIELDS = [Field(1008, 20, 2), Field(1015, 20, 3), Field(1014, 8, 4, digits=True), Field(1017, 20, 5),
                  Field(1019, 25, 6), Field(1020, 20, 7), Field(1021, 20, 8), Field(1022, 50, 9)]


class Kind:
    def __init__(self, **values):
        self.__dict__.update(values)


def amount_with_unit(amount, unit):
    """The fuel list's amount column: the unit follows an amount that reads
    as a number other than 0."""
    number = re.match(r"[ \t\n\v\f\r]*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", amount)
    return f"{amount} {unit}" if number and float(number.group(0)) != 0 else amount


def plain_kind(title, word, table, command, list_template, form_template, ids, fields):
    list_view, caption, new, clear, list_cancel, save, cancel, edit, delete, vehicle, picker = ids
    odometer, place, description, total, notes = fields
    return Kind(title=title, word=word, table=table, command=command, list_template=list_template,
                form_template=form_template, list_view=list_view, caption=caption, new=new, clear=clear,
                list_cancel=list_cancel, save=save, cancel=cancel, edit=edit, delete=delete, vehicle=vehicle,
                picker=picker, number_prop=7, date_prop=9, name_prop=10,
                fields=[Field(odometer, 8, 2, digits=True), Field(place, 40, 3), Field(description, 100, 4, True),
                        Field(total, 50, 5), Field(notes, 250, 6, True)],
                columns=lambda r: [r[9], r[2], r[3], r[4], r[5], r[7]])


# In the order the fields are typed: a field the form computes from others
# comes after them, so that the text typed into it stays.
KINDS = [
    Kind(title="Fuel Entry", word="Fuel Entry", table="Tarrowvindle_Fuel", command=7312, list_template=112,
         form_template=111, list_view=1035, caption=1038, new=1037, clear=1039, list_cancel=1036, save=1031,
         cancel=1032, edit=7410, delete=7411, vehicle=1018, picker=1023, number_prop=9, date_prop=11,
         name_prop=12,
         fields=[Field(1024, 8, 2, digits=True), Field(1025, 10, 3), Field(1026, 10, 5), Field(1029, 50, 6),
                 Field(1028, 30, 7), Field(1030, 250, 8, True)],
         columns=lambda r: [r[11], r[2], amount_with_unit(r[3], r[4]), r[5], r[6], r[7], r[9]]),
    plain_kind("Repair", "Repair", "Tarrowvindle_Repair", 7313, 114, 113,
               (1046, 1051, 1047, 1111, 1048, 1044, 1045, 7510, 7511, 1039, 1040),
               (1041, 1042, 1049, 1050, 1043)),
    plain_kind("Maintenance", "Maintenance", "Tarrowvindle_Maintain", 7314, 116, 115,
               (1062, 1061, 1063, 1112, 1064, 1059, 1060, 7610, 7611, 1052, 1053),
               (1054, 1055, 1056, 1057, 1058)),
    plain_kind("Other Expenses", "Expense", "Tarrowvindle_Expenses", 7316, 117, 118,
               (1075, 1074, 1076, 1113, 1077, 1085, 1086, 7710, 7711, 1078, 1079),
               (1080, 1081, 1082, 1083, 1084)),
    Kind(title="Trip", word="Trip", table="Tarrowvindle_Trip", command=7315, list_template=120,
         form_template=119, list_view=1102, caption=1101, new=1103, clear=1114, list_cancel=1104, save=1090,
         cancel=1091, edit=7810, delete=7811, vehicle=1087, picker=1088, number_prop=7, date_prop=9,
         name_prop=14,
         fields=[Field(1093, 8, 3, digits=True), Field(1094, 8, 4, digits=True), Field(1095, 8, 5, digits=True),
                 Field(1096, 20, 6), Field(1097, 50, 10), Field(1092, 40, 2), Field(1100, 250, 12, True)],
         columns=lambda r: [r[9], r[2], r[5], r[6], r[10], "Business", r[7]]),
]

# The number each new entry gets; the other vehicle's repair is 4001.
FIRST_NUMBER = {"Tarrowvindle_Fuel": 1001, "Tarrowvindle_Repair": 4002, "Tarrowvindle_Maintain": 7001,
                "Tarrowvindle_Expenses": 10001, "Tarrowvindle_Trip": 16001}


def vehicle_texts(offset):
    return {f.prop: f.kept(offset) for f in VEHICLE_FIELDS}


def display_name(texts):
    return texts[2] + "  " + texts[3]


def log_texts(kind, offset, vehicle_name):
    """The text properties of the kind's entry, by position."""
    texts = {f.prop: f.kept(offset) for f in kind.fields}
    number = str(FIRST_NUMBER[kind.table])
    texts[kind.number_prop] = number
    texts[kind.date_prop] = PICKED[1]
    texts[kind.name_prop] = vehicle_name
    texts[kind.name_prop + 1] = "2"
    if kind.table == "Tarrowvindle_Fuel":
        texts[4] = "Gallon"
    if kind.table == "Tarrowvindle_Trip":
        texts[11] = "Business"
    return texts


def type_steps(fields, offset):
    return [f"type {f.control} {quoted(f.typed(offset))}" for f in fields]


def text_checks(fields, offset):
    return [f"expect text {f.control} {quoted(f.kept(offset))}" for f in fields]


def vehicle_question(name):
    return (f"Deleting Vehicle '{name}' will also delete all its associated data, including fuel entries, "
            f"repair, maintenance etc. Are you sure?")


def texts_scenario():
    """The steps, and what the store must hold afterwards."""
    first, second = vehicle_texts(0), vehicle_texts(7)
    second[2] = first[2]  # the rename changes the plate and the rest; the name stays
    named, renamed = display_name(first), display_name(second)
    steps = ["# Hostile text in every field of every form: stored, shown, loaded and asked about as typed.",
             "start", "# A new vehicle.", "bar 40008"] + type_steps(VEHICLE_FIELDS, 0) + text_checks(VEHICLE_FIELDS, 0)
    steps += ["press 1004", "expect screen 110", "expect rows 1007 2",
              f'expect row 1007 0 {quoted(PLAIN["name"])} "1"', f'expect row 1007 1 {quoted(named)} "2"',
              "tap 1007 row 1", "choose 7310", "expect screen 109"] + text_checks(VEHICLE_FIELDS, 0)
    steps += ["press 1005", "tap 1007 row 1", "choose 7311", f"expect question {quoted(vehicle_question(named))}",
              "answer no"]
    entries = {}
    for kind in KINDS:
        texts = log_texts(kind, 3, named)
        edited = log_texts(kind, 11, named)
        steps += [f"# {kind.title}: a new entry, its edit, its questions.",
                  "tap 1007 row 1", f"choose {kind.command}", f"expect screen {kind.form_template}",
                  f"expect text {kind.vehicle} {quoted(named)}", f"pick {kind.picker} {PICKED[0]}"]
        steps += type_steps(kind.fields, 3) + [f"press {kind.save}", f"expect screen {kind.list_template}",
                                               f"expect text {kind.caption} {quoted(named + ' - ' + kind.title)}",
                                               f"expect row {kind.list_view} 0 " +
                                               " ".join(quoted(c) for c in kind.columns(texts)),
                                               f"tap {kind.list_view} row 0", f"choose {kind.edit}"]
        steps += text_checks(kind.fields, 3) + type_steps(kind.fields, 11)
        steps += [f"press {kind.save}", f"expect row {kind.list_view} 0 " +
                  " ".join(quoted(c) for c in kind.columns(edited)),
                  f"tap {kind.list_view} row 0", f"choose {kind.delete}",
                  "expect question " + quoted(f"Do you want to Delete the {kind.word} Details dated {PICKED[1]} "
                                              f"for the vehicle '{named}' ?"), "answer no",
                  f"press {kind.clear}",
                  "expect question " + quoted(f"Do you want to Delete All the {kind.word} Details for the vehicle "
                                              f"'{named}' ?"), "answer no",
                  f"press {kind.list_cancel}", "expect screen 110"]
        entries[kind] = edited
    steps += ["# The key dates show the name too.", "tap 1007 row 1", "choose 7317",
              f"expect text 1109 {quoted(named)}", "press 1110", "press 1105", "expect screen 110"]
    changed = [f for f in VEHICLE_FIELDS if f.control != 1008]
    steps += ["# A rename to other hostile text reaches every record of the vehicle.",
              "tap 1007 row 1", "choose 7310"] + type_steps(changed, 7) + ["press 1004", "expect screen 110",
              f'expect row 1007 1 {quoted(renamed)} "2"', "tap 1007 row 1", "choose 7313",
              f"expect text 1051 {quoted(renamed + ' - Repair')}", "press 1111",
              "expect question " + quoted(f"Do you want to Delete All the Repair Details for the vehicle '{renamed}' ?"),
              "answer no", "press 1048", "tap 1007 row 1", "choose 7311",
              f"expect question {quoted(vehicle_question(renamed))}", "answer no", "expect rows 1007 2"]
    for kind, texts in entries.items():
        texts[kind.name_prop] = renamed
    return steps, second, renamed, entries


# ---- The store -------------------------------------------------------------------------

def plain_store():
    """One other vehicle with a repair, which nothing may touch."""
    def text(p, v):
        return [p, "text", v]
    vehicle = [[1, "i4", 1], text(2, "Plain"), text(3, "P 1"), text(4, "10"), text(5, ""), text(6, ""),
               text(7, ""), text(8, ""), text(9, ""), text(10, "1"), [11, "filetime", "2003-06-02T14:05:00.0000000"],
               [12, "filetime", "2003-06-02T14:05:00.0000000"], text(13, PLAIN["name"])]
    repair = [[1, "i4", 4001], text(2, "5"), text(3, "Garage"), text(4, "Brakes"), text(5, "10"), text(6, ""),
              text(7, "4001"), [8, "filetime", "2003-05-01T00:00:00.0000000"], text(9, "05/01/2003"),
              text(10, PLAIN["name"]), text(11, "1")]
    return {"Tarrowvindle_Vehicle": [vehicle], "Tarrowvindle_Repair": [repair]}


def check_texts(tables, vehicle, renamed, entries):
    """The hostile vehicle's records hold exactly the texts expected."""
    problems = []

    def compare(table, record, texts):
        for position, value in texts.items():
            found = faultlib.text_at(record, position)
            if found != value:
                problems.append(f"{table} property {position}: expected {value!r}, found {found!r}")

    own = [r for r in tables["Tarrowvindle_Vehicle"] if faultlib.text_at(r, 10) == "2"]
    if len(own) != 1:
        return [f"expected one vehicle of key 2, found {len(own)}"]
    compare("Tarrowvindle_Vehicle", own[0], {**vehicle, 10: "2", 13: renamed})
    for kind, texts in entries.items():
        records = [r for r in tables[kind.table] if faultlib.owner(kind.table, r) == (renamed, "2")]
        if len(records) != 1:
            problems.append(f"{kind.table}: expected one entry of the vehicle, found {len(records)}")
            continue
        if faultlib.record_number(records[0]) != FIRST_NUMBER[kind.table]:
            problems.append(f"{kind.table}: the entry's number is {faultlib.record_number(records[0])}")
        compare(kind.table, records[0], texts)
    keydates = [r for r in tables["Tarrowvindle_Keydates"] if faultlib.owner("Tarrowvindle_Keydates", r) ==
                (renamed, "2")]
    if len(keydates) != 1:
        problems.append(f"Tarrowvindle_Keydates: expected the vehicle's record, found {len(keydates)}")
    return problems


def round_trip(tools, text, folder):
    """The dump restored into a new store and dumped again gives the same text."""
    copy = os.path.join(folder, "copy.db")
    tools.restore(text, copy)
    again = tools.dump(copy)
    if again != text:
        raise Failure("the dump restored and dumped again differs from the first dump")


def run_texts(tools, folder, keep):
    steps, vehicle, renamed, entries = texts_scenario()
    store = os.path.join(folder, "store.db")
    before = faultlib.dump_text(plain_store())
    tools.restore(before, store)
    scenario = write_scenario(folder, keep, "hostile_texts.scn", steps)
    status, lines = tools.scenario(scenario, store, timeout=600)
    if not faultlib.scenario_passed(status, lines):
        raise faultlib.scenario_failure("the scenario failed", lines)
    problems, text = faultlib.store_problems(tools, store)
    tables = faultlib.parse_dump(text)
    problems += check_texts(tables, vehicle, renamed, entries)
    plain = faultlib.parse_dump(before)
    for table in ("Tarrowvindle_Vehicle", "Tarrowvindle_Repair"):
        if [r for r in tables[table] if faultlib.owner(table, r) == (PLAIN["name"], "1")] != plain[table]:
            problems.append(f"{table}: the other vehicle's records changed")
    if problems:
        raise Failure("the store does not hold what was typed:\n  " + "\n  ".join(problems[:20]))
    round_trip(tools, text, folder)
    typed = sum(units(s) for s in steps if s.startswith("type "))
    say(f"hostile texts: {sum(1 for s in steps if s.startswith('type '))} fields typed ({typed} units in all), "
        f"{sum(1 for s in steps if s.startswith('expect '))} checks on the screens, every text stored exactly, "
        f"the dump's round trip unchanged")


# ---- Limits -----------------------------------------------------------------------------

# Characters that would pass the limit by one unit, by the room left.
OVER_BY_ONE = {
    1: ["\U0001F600", "\U0001D11E"],                  # a two-unit character with one unit left
    0: ["\u200f", "\ue000", "\u0301", "x"],           # format, private use, combining mark, plain
}


def limit_cases(field):
    """(typed, kept) pairs at the edge of the field's limit."""
    cases = []
    for room, characters in OVER_BY_ONE.items():
        for character in characters:
            base = "a" * (field.limit - room)
            cases.append((base + character, base))
    cases.append(("a" * (field.limit - 2) + "\U0001F600", "a" * (field.limit - 2) + "\U0001F600"))
    if field.multi_line:
        cases.append(("a" * (field.limit - 1) + "\n", "a" * (field.limit - 1)))
        cases.append(("a" * (field.limit - 2) + "\n", "a" * (field.limit - 2) + "\r\n"))
    return cases


def limits_scenario():
    steps = ["# At each limit, a character that would pass it is refused, however many units it has.", "start",
             "bar 40008"]
    for field in VEHICLE_FIELDS[1:]:
        if field.digits:
            continue
        for typed, kept in limit_cases(field):
            steps += [f"type {field.control} {quoted(typed)}", f"expect text {field.control} {quoted(kept)}"]
    steps += ['type 1008 "Limits"', "press 1004", "expect screen 110"]
    for kind in KINDS:
        steps += [f"# {kind.title}.", "tap 1007 row 1", f"choose {kind.command}"]
        for field in kind.fields:
            if field.digits:
                continue
            for typed, kept in limit_cases(field):
                steps += [f"type {field.control} {quoted(typed)}", f"expect text {field.control} {quoted(kept)}"]
        steps += [f"press {kind.cancel}", "expect screen 110"]
    return steps


def run_limits(tools, folder, keep):
    steps = limits_scenario()
    store = os.path.join(folder, "store.db")
    tools.restore(faultlib.dump_text(plain_store()), store)
    scenario = write_scenario(folder, keep, "hostile_limits.scn", steps)
    status, lines = tools.scenario(scenario, store, timeout=600)
    if not faultlib.scenario_passed(status, lines):
        raise faultlib.scenario_failure("a limit let a character through", lines)
    say(f"limits: {sum(1 for s in steps if s.startswith('type '))} characters typed at a limit, each refused "
        f"or kept as the limit says")


def write_scenario(folder, keep, name, steps):
    path = os.path.join(keep or folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(steps) + "\n")
    return path


def run(args):
    tools = faultlib.Tools(args.program, args.runner)
    folder = tempfile.mkdtemp(prefix="vantorel-hostile-")
    try:
        (run_texts if args.part == "texts" else run_limits)(tools, folder, args.write)
    except Failure:
        say(f"the store is kept in {folder}")
        raise
    faultlib.remove_dir(folder)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("runner")
    parser.add_argument("--part", choices=["texts", "limits"], required=True)
    parser.add_argument("--write", metavar="FOLDER")
    args = parser.parse_args()
    faultlib.main_guard(lambda: run(args))


if __name__ == "__main__":
    main()
