#!/usr/bin/env python3
"""A long session: one run of the real program switching thousands of times
between a log's list and its form (New, then Cancel, which returns to the
list since the vehicle has entries). Resident memory, the depth of nested
event loops and the depth of the stack must stay flat: no switch may leave
anything behind.

    session_test.py PROGRAM FAULT_RUNNER [--switches N] [--every N]
                    [--rss-growth KIB] [--stack-growth BYTES]

Prints a line every `--every` switches; fails when the memory at the end
has grown past the first line's by more than --rss-growth KiB, or when the
stack or the loop nesting has grown at all beyond --stack-growth bytes.
"""

import argparse
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib  # noqa: E402
import hostile_test  # noqa: E402  (its plain store: one vehicle with a repair)
from faultlib import Failure, say  # noqa: E402

SAMPLE = re.compile(r"#sample switches=(\d+) rss_kb=(-?\d+) loop_level=(\d+) stack_bytes=(\d+)")


def session_steps(switches):
    """Each New and each Cancel is one switch."""
    steps = ["# Switching between the repair list and its form, again and again.", "start", "tap 1007 row 0",
             "choose 7313", "expect screen 114"]
    for _ in range(switches // 2):
        steps += ["press 1047", "press 1045"]
    steps += ["expect screen 114", "expect rows 1046 1"]
    return steps


def run(args):
    tools = faultlib.Tools(args.program, args.runner)
    folder = tempfile.mkdtemp(prefix="vantorel-session-")
    try:
        store = os.path.join(folder, "store.db")
        tools.restore(faultlib.dump_text(hostile_test.plain_store()), store)
        scenario = os.path.join(folder, "session.scn")
        with open(scenario, "w", encoding="utf-8") as f:
            f.write("\n".join(session_steps(args.switches)) + "\n")
        samples = []

        def watch(line, _process):
            match = SAMPLE.match(line)
            if match:
                sample = tuple(int(g) for g in match.groups())
                samples.append(sample)
                say(f"  {sample[0]:6d} switches: {sample[1] / 1024:6.1f} MiB resident, "
                    f"{sample[2]} nested loops, {sample[3]} bytes of stack at the deepest")

        say(f"long session: {args.switches} switches between the repair list and its form")
        status, lines = tools.scenario(scenario, store, env={"VANTOREL_FAULT_SAMPLE_EVERY": str(args.every)},
                                       on_line=watch, timeout=3600)
        if not faultlib.scenario_passed(status, lines):
            raise faultlib.scenario_failure("the session failed", lines)
        if len(samples) < 2:
            raise Failure(f"expected a line every {args.every} switches, found {len(samples)} lines")
        first, last = samples[0], samples[-1]
        growth = last[1] - first[1]
        say(f"from {first[0]} to {last[0]} switches: memory {growth:+d} KiB, loops {last[2] - first[2]:+d}, "
            f"stack {last[3] - first[3]:+d} bytes")
        if growth > args.rss_growth:
            raise Failure(f"resident memory grew by {growth} KiB, more than {args.rss_growth} KiB")
        if max(s[2] for s in samples) > first[2] or max(s[3] for s in samples) > first[3] + args.stack_growth:
            raise Failure("the stack or the loop nesting grows with the switches")
        faultlib.remove_dir(folder)
        return 0
    except Failure:
        say(f"kept in {folder}")
        raise


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("runner")
    parser.add_argument("--switches", type=int, default=10000)
    parser.add_argument("--every", type=int, default=1000)
    parser.add_argument("--rss-growth", type=int, default=8192, metavar="KIB")
    parser.add_argument("--stack-growth", type=int, default=4096, metavar="BYTES")
    args = parser.parse_args()
    faultlib.main_guard(lambda: run(args))


if __name__ == "__main__":
    main()
