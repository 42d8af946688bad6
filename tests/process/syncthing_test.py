#!/usr/bin/env python3
"""Two stores kept in step by two real Syncthing instances on 127.0.0.1.

Each instance has a home of its own, listens on a static
tcp://127.0.0.1:PORT and knows the other only there: global discovery, local
discovery, relays, NAT traversal, usage reporting, crash reports and upgrades
are off, and no browser is opened. The folder each carries is a store's sync
folder. Scans are asked through Syncthing's REST API, so nothing waits for a
file watcher. The desktop's store joins and syncs; its change file reaches
the laptop's folder; the laptop's new store joins and gets every record; the
laptop imports a file and syncs; its change file reaches the desktop, which
syncs; both stores then dump the same text.

Every wait is bounded; each bound is for a machine of 8 processors or more
and is multiplied by 8 over the number of processors on one with fewer (by 4
on a 2-core machine).

Usage: syncthing_test.py VANTOREL FIXTURE IMPORT_CSV   (exit 77: no Syncthing)
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
import xml.etree.ElementTree as ET

SKIP = 77
FOLDER_ID = "vantorel-sync"


def scale():
    cores = os.cpu_count() or 1
    return max(1.0, 8.0 / cores) if cores < 8 else 1.0


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(what, check, seconds):
    deadline = time.monotonic() + seconds * scale()
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.2)
    raise AssertionError(f"waited {seconds * scale():.0f} s for {what}")


class Instance:
    def __init__(self, name, root, syncthing):
        self.name = name
        self.home = os.path.join(root, f"syncthing-{name}")
        self.folder = os.path.join(root, f"sync-{name}")
        self.port = free_port()
        self.gui = free_port()
        self.key = f"vantorel-test-key-{name}"
        self.syncthing = syncthing
        self.process = None
        os.makedirs(self.folder)
        generated = subprocess.run(
            [syncthing, "generate", f"--home={self.home}", "--no-default-folder"],
            capture_output=True, text=True, timeout=60 * scale())
        if generated.returncode != 0:
            raise AssertionError(f"syncthing generate failed: {generated.stderr}")
        self.device = ET.parse(self.config_path()).getroot().find("device").get("id")

    def config_path(self):
        return os.path.join(self.home, "config.xml")

    def configure(self, other):
        tree = ET.parse(self.config_path())
        root = tree.getroot()
        for device in root.findall("device"):
            device.find("address").text = f"tcp://127.0.0.1:{self.port}"
        peer = ET.SubElement(root, "device", id=other.device, name=other.name, compression="metadata",
                             introducer="false", skipIntroductionRemovals="false", introducedBy="")
        ET.SubElement(peer, "address").text = f"tcp://127.0.0.1:{other.port}"
        folder = ET.SubElement(root, "folder", id=FOLDER_ID, label=FOLDER_ID, path=self.folder,
                               type="sendreceive", rescanIntervalS="3600", fsWatcherEnabled="false",
                               fsWatcherDelayS="10", ignorePerms="false", autoNormalize="true")
        ET.SubElement(folder, "filesystemType").text = "basic"
        for device in (self.device, other.device):
            ET.SubElement(folder, "device", id=device, introducedBy="")
        gui = root.find("gui")
        gui.find("address").text = f"127.0.0.1:{self.gui}"
        gui.find("apikey").text = self.key
        settings = {
            "listenAddress": f"tcp://127.0.0.1:{self.port}",
            "globalAnnounceEnabled": "false",
            "localAnnounceEnabled": "false",
            "relaysEnabled": "false",
            "natEnabled": "false",
            "urAccepted": "-1",
            "autoUpgradeIntervalH": "0",
            "crashReportingEnabled": "false",
            "startBrowser": "false",
            "reconnectionIntervalS": "1",
            "progressUpdateIntervalS": "1",
        }
        options = root.find("options")
        for name, value in settings.items():
            element = options.find(name)
            if element is None:
                element = ET.SubElement(options, name)
            element.text = value
        tree.write(self.config_path())

    def start(self, log):
        environment = dict(os.environ, STNOUPGRADE="1", STNORESTART="1", HOME=self.home)
        self.process = subprocess.Popen(
            [self.syncthing, "serve", f"--home={self.home}", "--no-browser", "--no-restart", "--no-upgrade",
             f"--logfile={log}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment, start_new_session=True)

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()

    def rest(self, method, path):
        request = urllib.request.Request(f"http://127.0.0.1:{self.gui}{path}", method=method,
                                         headers={"X-API-Key": self.key})
        with urllib.request.urlopen(request, timeout=10) as response:
            body = response.read()
            return json.loads(body) if body else None

    def answers(self):
        try:
            return self.rest("GET", "/rest/system/ping").get("ping") == "pong"
        except OSError:
            return False

    def connected_to(self, other):
        connections = self.rest("GET", "/rest/system/connections")["connections"]
        return connections.get(other.device, {}).get("connected", False)

    def scan(self):
        self.rest("POST", f"/rest/db/scan?folder={FOLDER_ID}")


def run(vantorel, *arguments):
    done = subprocess.run([vantorel, *arguments], capture_output=True, text=True, timeout=120 * scale())
    if done.returncode != 0:
        raise AssertionError(f"vantorel {' '.join(arguments)} exited {done.returncode}: {done.stderr}")
    return done.stdout


def change_files(folder):
    found = set()
    for directory, _, names in os.walk(folder):
        for name in names:
            if name.endswith(".vtsync") and not name.startswith("."):
                found.add(os.path.relpath(os.path.join(directory, name), folder))
    return found


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    vantorel, fixture, csv = argv[1:]
    syncthing = shutil.which("syncthing")
    if not syncthing:
        print("syncthing is not installed: skipped")
        return SKIP
    root = tempfile.mkdtemp(prefix="vantorel-syncthing-")
    os.environ.update(HOME=root, XDG_DATA_HOME=os.path.join(root, "data"))
    os.environ.pop("VANTOREL_STORE", None)
    desktop_store = os.path.join(root, "desktop", "store.db")
    laptop_store = os.path.join(root, "laptop", "store.db")
    os.makedirs(os.path.dirname(desktop_store))
    os.makedirs(os.path.dirname(laptop_store))
    desktop = Instance("desktop", root, syncthing)
    laptop = Instance("laptop", root, syncthing)
    try:
        desktop.configure(laptop)
        laptop.configure(desktop)
        desktop.start(os.path.join(root, "desktop.log"))
        laptop.start(os.path.join(root, "laptop.log"))
        wait_for("both instances to answer", lambda: desktop.answers() and laptop.answers(), 60)
        wait_for("the two to connect", lambda: desktop.connected_to(laptop) and laptop.connected_to(desktop), 90)

        run(vantorel, "--restore", fixture, "--store", desktop_store)
        before = run(vantorel, "--dump", "--store", desktop_store)
        run(vantorel, "--sync-folder", desktop.folder, "--store", desktop_store)
        sent = change_files(desktop.folder)
        assert sent, "the desktop wrote no change file"
        desktop.scan()
        wait_for("the desktop's change file on the laptop", lambda: sent <= change_files(laptop.folder), 120)

        run(vantorel, "--sync-folder", laptop.folder, "--store", laptop_store)
        got = run(vantorel, "--dump", "--store", laptop_store)
        assert got == before, "the laptop's store differs from the desktop's"

        run(vantorel, "--import", csv, "--vehicle", "1", "--date-order", "mdy", "--store", laptop_store)
        run(vantorel, "--sync", "--store", laptop_store)
        laptops = change_files(laptop.folder) - change_files(desktop.folder)
        assert laptops, "the laptop wrote no change file"
        laptop.scan()
        wait_for("the laptop's change files on the desktop", lambda: laptops <= change_files(desktop.folder), 120)
        applied = run(vantorel, "--sync", "--store", desktop_store)
        assert "applied 0 changes" not in applied, f"the desktop applied nothing: {applied}"

        desktop_dump = run(vantorel, "--dump", "--store", desktop_store)
        laptop_dump = run(vantorel, "--dump", "--store", laptop_store)
        assert desktop_dump == laptop_dump, "the two stores differ after syncing both ways"
        assert len(desktop_dump.splitlines()) > len(before.splitlines()), "the import did not arrive"
        for instance in (desktop, laptop):
            assert os.path.isdir(os.path.join(instance.folder, ".stfolder")), "Syncthing's marker is missing"
            stores = [name for _, _, names in os.walk(instance.folder) for name in names if ".db" in name]
            assert not stores, f"a store's file is in the synced folder: {stores}"
        print("syncthing: two stores in step through two Syncthing instances on 127.0.0.1")
        return 0
    except AssertionError as failure:
        print(f"FAIL: {failure}")
        for name in ("desktop.log", "laptop.log"):
            path = os.path.join(root, name)
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as log:
                    print(f"--- {name} (last lines)")
                    print("".join(log.readlines()[-15:]))
        return 1
    finally:
        desktop.stop()
        laptop.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
