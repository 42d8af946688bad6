"""Two real Syncthing instances carry a folder both ways, byte for byte and
with its modes; a file written under a temporary name and renamed arrives
as the writer left it at each scan; a file removed on one side is removed on
the other; a file changed on both sides ends as one version plus a conflict
copy. The listings show what else Syncthing keeps in
the folder, which a reader of the folder ignores."""

import os
import re
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pair as st  # noqa: E402

FOLDER = "vantorel-test"

# Binary, with a NUL, bytes above 0x7F and no final newline, as a change file is.
CHANGES_A = b"VTRL\x00\x01\xff\xfe fill-up 1 \x00" * 300
CHANGES_B = b"VTRL\x00\x02\x80 vehicle renamed\r\n\x00"
PART = b"VTRL\x00\x03 written so far"
WHOLE = b"VTRL\x00\x03 written so far, and the rest"


class Failed(Exception):
    pass


def check(what, found, expected):
    if found != expected:
        raise Failed(f"{what}: expected {expected!r}, found {found!r}")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def both_ways(pair, a, b):
    """A's private subfolder reaches b with its modes; b's file reaches a."""
    os.makedirs(os.path.join(a, "r1"))
    os.chmod(os.path.join(a, "r1"), 0o700)
    copy = pair.carry(pair.a, "r1/changes-1", CHANGES_A, mode=0o600)
    check("a's file on b", read(copy), CHANGES_A)
    check("mode of a's subfolder on b", oct(os.stat(os.path.join(b, "r1")).st_mode & 0o777), "0o700")
    check("mode of a's file on b", oct(os.stat(copy).st_mode & 0o777), "0o600")

    copy = pair.carry(pair.b, "r2/changes-1", CHANGES_B)
    check("b's file on a", read(copy), CHANGES_B)

    expected = [".stfolder", "r1", "r1/changes-1", "r2", "r2/changes-1"]
    check("a's folder", st.listing(a), expected)
    check("b's folder", st.listing(b), expected)


def temporary_then_renamed(pair, a, b):
    """What a scan finds is what travels: a writer's own temporary name too."""
    write(os.path.join(a, "r1/changes-2.part"), PART)
    pair.settle()
    check("the temporary file on b", read(os.path.join(b, "r1/changes-2.part")), PART)

    write(os.path.join(a, "r1/changes-2.part"), WHOLE)
    os.replace(os.path.join(a, "r1/changes-2.part"), os.path.join(a, "r1/changes-2"))
    pair.settle()
    check("the renamed file on b", read(os.path.join(b, "r1/changes-2")), WHOLE)
    check("b's r1", sorted(os.listdir(os.path.join(b, "r1"))), ["changes-1", "changes-2"])


def removed_anywhere(pair, a, b):
    """A delete travels: a file of a's removed on b is gone from a too."""
    os.remove(os.path.join(b, "r1/changes-2"))
    pair.settle()
    check("a's r1", sorted(os.listdir(os.path.join(a, "r1"))), ["changes-1"])


def changed_on_both(pair, a, b):
    """One file changed on both sides, a scanned first: b pulls a's version
    into Syncthing's temporary name, finds its own file changed and keeps
    it, and leaves the temporary file behind. The later version (b's) wins
    on both; a's is kept on both as a conflict copy."""
    pair.carry(pair.a, "note", b"first")
    write(os.path.join(a, "note"), b"from a")
    os.utime(os.path.join(a, "note"), (1_700_000_000, 1_700_000_000))
    write(os.path.join(b, "note"), b"from b")
    os.utime(os.path.join(b, "note"), (1_800_000_000, 1_800_000_000))
    pair.scan(pair.a)
    pair.wait("b's pull of a's note", lambda: os.path.exists(os.path.join(b, ".syncthing.note.tmp")))
    check("b's note, kept by the pull", read(os.path.join(b, "note")), b"from b")
    pair.settle()

    for side, top in (("a", a), ("b", b)):
        check(f"note on {side}", read(os.path.join(top, "note")), b"from b")
        copies = [name for name in os.listdir(top) if st.conflict_copy(name)]
        check(f"conflict copies on {side}", len(copies), 1)
        check(f"the conflict copy on {side}", read(os.path.join(top, copies[0])), b"from a")
    names_a = [re.sub(r"conflict-.*", "conflict-*", name) for name in st.listing(a)]
    names_b = [re.sub(r"conflict-.*", "conflict-*", name) for name in st.listing(b)]
    common = [".stfolder", "note", "note.sync-conflict-*", "r1", "r1/changes-1", "r2", "r2/changes-1"]
    check("a's folder", names_a, common)
    check("b's folder", names_b, [".stfolder", ".syncthing.note.tmp"] + common[1:])
    check("Syncthing's own names on b", [n for n in names_b if st.syncthing_own(os.path.basename(n))],
          [".stfolder", ".syncthing.note.tmp"])


def main():
    if st.executable() is None:
        print("SKIP: syncthing is not installed")
        return st.SKIP
    # CTest's timeout ends the test with SIGTERM: stop both instances first.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    with tempfile.TemporaryDirectory(prefix="vantorel-carry-") as work:
        a, b = os.path.join(work, "folder-a"), os.path.join(work, "folder-b")
        try:
            with st.Pair(os.path.join(work, "pair")) as pair:
                pair.start()
                pair.share(FOLDER, a, b)
                for step in (both_ways, temporary_then_renamed, removed_anywhere, changed_on_both):
                    step(pair, a, b)
                    print(f"ok {step.__name__}", flush=True)
        except (Failed, st.PairError) as failure:
            print(f"FAIL: {failure}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
