"""Two stores kept in step by two real Syncthing instances (pair.py).

The desktop's store joins its sync folder and writes its change file; the
pair carries it to the laptop's folder; the laptop's new store joins its own
folder and gets every record; the laptop imports a file and syncs; the pair
carries its change file back; the desktop syncs; both stores then dump the
same text. The folders hold the stores' subfolders and Syncthing's marker,
never a store's file.

Usage: sync_test.py VANTOREL FIXTURE IMPORT_CSV   (exit 77: no Syncthing)
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pair as st  # noqa: E402


class Failed(Exception):
    pass


def run(vantorel, timeout, *arguments):
    done = subprocess.run([vantorel, *arguments], capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise Failed(f"vantorel {' '.join(arguments)} exited {done.returncode}: {done.stderr}")
    return done.stdout


def change_files(top):
    return {name for name in st.listing(top) if name.endswith(".vtsync") and "/." not in "/" + name}


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    vantorel, fixture, csv = argv[1:]
    if st.executable() is None:
        print("syncthing is not installed: skipped")
        return st.SKIP
    work = tempfile.mkdtemp(prefix="vantorel-sync-e2e-")
    os.environ.update(HOME=work, XDG_DATA_HOME=os.path.join(work, "data"))
    os.environ.pop("VANTOREL_STORE", None)
    desktop_store = os.path.join(work, "desktop", "store.db")
    laptop_store = os.path.join(work, "laptop", "store.db")
    desktop_folder = os.path.join(work, "desktop-sync")
    laptop_folder = os.path.join(work, "laptop-sync")
    try:
        with st.Pair(os.path.join(work, "pair")) as pair:
            timeout = 4 * pair.timeout
            pair.start()
            pair.share("vantorel-sync", desktop_folder, laptop_folder)

            run(vantorel, timeout, "--restore", fixture, "--store", desktop_store)
            before = run(vantorel, timeout, "--dump", "--store", desktop_store)
            run(vantorel, timeout, "--sync-folder", desktop_folder, "--store", desktop_store)
            sent = change_files(desktop_folder)
            if not sent:
                raise Failed("the desktop wrote no change file")
            pair.settle()
            if not sent <= change_files(laptop_folder):
                raise Failed(f"the laptop's folder lacks the desktop's files: {st.listing(laptop_folder)}")

            run(vantorel, timeout, "--sync-folder", laptop_folder, "--store", laptop_store)
            if run(vantorel, timeout, "--dump", "--store", laptop_store) != before:
                raise Failed("the laptop's store differs from the desktop's")

            run(vantorel, timeout, "--import", csv, "--vehicle", "1", "--date-order", "mdy", "--store", laptop_store)
            run(vantorel, timeout, "--sync", "--store", laptop_store)
            pair.settle()
            applied = run(vantorel, timeout, "--sync", "--store", desktop_store)
            if "applied 0 changes" in applied:
                raise Failed(f"the desktop applied nothing: {applied}")

            desktop_dump = run(vantorel, timeout, "--dump", "--store", desktop_store)
            laptop_dump = run(vantorel, timeout, "--dump", "--store", laptop_store)
            if desktop_dump != laptop_dump:
                raise Failed("the two stores differ after syncing both ways")
            if len(desktop_dump.splitlines()) <= len(before.splitlines()):
                raise Failed("the import did not arrive")
            for folder in (desktop_folder, laptop_folder):
                names = st.listing(folder)
                if ".stfolder" not in names or any(".db" in name for name in names):
                    raise Failed(f"{folder} holds: {names}")
    except (Failed, st.PairError) as failure:
        print(f"FAIL: {failure}")
        return 1
    print("sync: two stores in step through two Syncthing instances on 127.0.0.1")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
