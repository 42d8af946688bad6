"""Two real Syncthing instances on the loopback address, joined to each
other, carrying one shared folder between two paths. Tests use it as

    with Pair(workdir) as pair:
        pair.start()
        pair.share("records", folder_a, folder_b)
        ... write into folder_a ...
        pair.settle()            # both folders scanned and equal
        ... read folder_b ...

Each instance has a home of its own under `workdir` (keys, config, index,
log), its GUI and REST API on 127.0.0.1 at a free port with an API key of
ours, and one sync address tcp://127.0.0.1:PORT; a knows b's and calls it.
Discovery, relays, NAT traversal, usage and crash reports and upgrades are
off: nothing leaves the loopback address. The folders are scanned only when
asked (no watcher, a rescan a day), so a test says when a change is to
travel. The instances end with the process that started them, even when it
is killed.

Every wait is bounded: BASE_TIMEOUT seconds times VANTOREL_TIMEOUT_SCALE
(default 1; a loaded 2-core machine wants about 3). A wait that runs out
raises PairError with the last lines of both instances' logs."""

import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import re
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

SKIP = 77  # CTest's SKIP_RETURN_CODE for a machine without syncthing

BASE_TIMEOUT = 30.0  # seconds, for one wait on a quiet machine
POLL = 0.1
LOG_LINES = 30

# What Syncthing keeps in a shared folder besides what was put there, which
# a reader of the folder must ignore: the folder marker, the ignore file and
# versions' folder (never carried), and the names it pulls a file into before
# renaming it into place (never carried either; ".syncthing.NAME.tmp", or
# ".syncthing.HASH.tmp" for a long NAME; "~syncthing~" on Windows). A
# pull that fails leaves its temporary file, whole or partial, for a day.
INTERNAL_NAMES = (".stfolder", ".stignore", ".stversions")
TEMP_PREFIXES = (".syncthing.", "~syncthing~")
TEMP_SUFFIX = ".tmp"
# The copy Syncthing keeps of the losing version when two devices changed
# one file: NAME.sync-conflict-DATE-TIME-DEVICE.EXT (DEVICE the first seven
# characters of a device id). It is carried to every device like any file.
CONFLICT_COPY = re.compile(r"\.sync-conflict-[0-9]{8}-[0-9]{6}-[A-Z2-7]{7}(\.|$)")


class PairError(Exception):
    pass


def syncthing_own(name):
    """Whether a file name in the folder is Syncthing's own, never a file
    a device put there."""
    return name in INTERNAL_NAMES or (name.startswith(TEMP_PREFIXES) and name.endswith(TEMP_SUFFIX))


def conflict_copy(name):
    """Whether a file name is that of a conflict copy."""
    return CONFLICT_COPY.search(name) is not None


def timeout_scale():
    text = os.environ.get("VANTOREL_TIMEOUT_SCALE", "1")
    try:
        scale = float(text)
    except ValueError:
        raise PairError(f"VANTOREL_TIMEOUT_SCALE is not a number: {text!r}")
    if not 0 < scale <= 100:
        raise PairError(f"VANTOREL_TIMEOUT_SCALE must be above 0 and at most 100: {text!r}")
    return scale


def executable():
    """The syncthing executable, or None on a machine without it."""
    return shutil.which("syncthing")


def free_port():
    """A TCP port on 127.0.0.1 nobody listens on just now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


PR_SET_PDEATHSIG = 1


def end_with_parent():
    """In the child before it runs syncthing: the kernel ends it when the
    thread that started it ends, even by SIGKILL, so no instance outlives
    its test (start the pair from the test's main thread)."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def set_text(parent, tag, text):
    element = parent.find(tag)
    if element is None:
        element = ET.SubElement(parent, tag)
    element.text = text


# The options of a private instance: no discovery, relays, NAT traversal,
# usage or crash reports, upgrades or browser, and no refusal for a disk
# that is merely full-ish on a build machine.
OPTIONS = {
    "globalAnnounceEnabled": "false",
    "localAnnounceEnabled": "false",
    "relaysEnabled": "false",
    "natEnabled": "false",
    "startBrowser": "false",
    "urAccepted": "-1",
    "autoUpgradeIntervalH": "0",
    "crashReportingEnabled": "false",
    "announceLANAddresses": "false",
    "restartOnWakeup": "false",
    "setLowPriority": "false",
    "reconnectionIntervalS": "1",
}


class Instance:
    """One Syncthing: its home, ports, key and process."""

    def __init__(self, name, home, program):
        self.name = name
        self.home = home
        self.program = program
        self.gui_port = free_port()
        self.sync_port = free_port()
        self.api_key = "vantorel-test-" + os.urandom(12).hex()
        self.log_path = os.path.join(home, "syncthing.log")
        self.process = None
        self.device_id = None
        self.folder = None  # the shared folder's path here, once shared

    @property
    def address(self):
        return f"tcp://127.0.0.1:{self.sync_port}"

    def generate(self, env):
        os.makedirs(self.home, mode=0o700)
        done = subprocess.run([self.program, "generate", "--home", self.home, "--no-default-folder",
                               "--skip-port-probing"], capture_output=True, text=True, env=env, timeout=60)
        if done.returncode != 0:
            raise PairError(f"syncthing generate for {self.name} failed ({done.returncode}): {done.stderr.strip()}")
        tree = ET.parse(self.config_path())
        self.device_id = tree.getroot().find("device").get("id")

    def config_path(self):
        return os.path.join(self.home, "config.xml")

    def configure(self, peer, dials):
        """Rewrites the generated config: our ports, key and options, and the
        peer, at its static address when this instance `dials` it."""
        tree = ET.parse(self.config_path())
        root = tree.getroot()
        own = root.find("device")
        own.set("name", self.name)
        set_text(own, "address", self.address)
        gui = root.find("gui")
        gui.set("tls", "false")
        set_text(gui, "address", f"127.0.0.1:{self.gui_port}")
        set_text(gui, "apikey", self.api_key)
        options = root.find("options")
        for listen in options.findall("listenAddress"):
            options.remove(listen)
        ET.SubElement(options, "listenAddress").text = self.address
        for tag, value in OPTIONS.items():
            set_text(options, tag, value)
        options.find("minHomeDiskFree").text = "0"
        other = ET.SubElement(root, "device", {"id": peer.device_id, "name": peer.name, "compression": "metadata",
                                               "introducer": "false"})
        # "dynamic" with discovery off: no address to dial, so this one only
        # answers the peer's calls.
        ET.SubElement(other, "address").text = peer.address if dials else "dynamic"
        tree.write(self.config_path(), encoding="unicode")

    def launch(self, env):
        log = open(self.log_path, "ab")
        try:
            self.process = subprocess.Popen(
                [self.program, "serve", "--home", self.home, "--no-browser", "--no-restart", "--no-upgrade",
                 "--no-default-folder", "--logflags=3"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env, start_new_session=True,
                preexec_fn=end_with_parent)
        finally:
            log.close()

    def ask_to_stop(self):
        """Asks the process this instance started, by its id, to end."""
        if self.running():
            self.process.send_signal(signal.SIGTERM)

    def stop(self):
        """Ends the process, killing it when it has not ended in 10 s."""
        if self.process is None:
            return
        self.ask_to_stop()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)
        self.process = None

    def running(self):
        return self.process is not None and self.process.poll() is None

    def log_tail(self, lines=LOG_LINES):
        try:
            with open(self.log_path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
        except OSError:
            return "(no log)"
        return "\n".join(text.splitlines()[-lines:])

    # ---- REST API

    def call(self, method, path, query=None, body=None, timeout=10.0):
        """One REST call; its JSON answer (None for an empty one)."""
        url = f"http://127.0.0.1:{self.gui_port}{path}"
        if query:
            url += "?" + urllib.parse.urlencode(query)
        data = None if body is None else json.dumps(body).encode("utf-8")
        request = urllib.request.Request(url, data=data, method=method, headers={"X-API-Key": self.api_key})
        if data is not None:
            request.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            text = answer.read()
        return json.loads(text) if text.strip() else None


class Pair:
    """Two instances, `a` and `b`, each knowing the other's device id."""

    def __init__(self, workdir=None, timeout=BASE_TIMEOUT):
        self.program = executable()
        if self.program is None:
            raise PairError("syncthing is not installed")
        self.timeout = timeout * timeout_scale()
        self.own_workdir = workdir is None
        self.workdir = workdir or tempfile.mkdtemp(prefix="vantorel-syncthing-")
        self.a = Instance("a", os.path.join(self.workdir, "home-a"), self.program)
        self.b = Instance("b", os.path.join(self.workdir, "home-b"), self.program)
        self.folder_id = None

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is not None and not isinstance(value, PairError):
            print(self.logs(), flush=True)
        self.stop()
        return False

    def instances(self):
        return (self.a, self.b)

    def other(self, instance):
        return self.b if instance is self.a else self.a

    def env(self, instance):
        # A clean environment: no tracing or options of the caller's, and a
        # HOME of the instance's own, so nothing reaches the user's files.
        # STMONITORED runs Syncthing itself without its monitor process, so
        # that the process started is the one that syncs, and ends with us.
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": instance.home,
                "STNODEFAULTFOLDER": "1", "STNOUPGRADE": "1", "STNORESTART": "1", "STMONITORED": "yes",
                "LC_ALL": "C.UTF-8"}

    def logs(self):
        return "\n".join(f"---- last lines of syncthing {i.name}'s log ({i.log_path})\n{i.log_tail()}"
                         for i in self.instances())

    def fail(self, message):
        raise PairError(f"{message}\n{self.logs()}")

    def wait(self, what, ready):
        """Calls ready() until it gives a true value, which it returns; the
        pair fails when it has not after the timeout or an instance ended."""
        deadline = time.monotonic() + self.timeout
        last_error = None
        while True:
            for instance in self.instances():
                if instance.process is not None and not instance.running():
                    self.fail(f"syncthing {instance.name} ended ({instance.process.returncode}) while waiting "
                              f"for {what}")
            try:
                value = ready()
                if value:
                    return value
            except (OSError, urllib.error.URLError, ValueError) as error:
                last_error = error
            if time.monotonic() > deadline:
                note = f" (last error: {last_error})" if last_error else ""
                self.fail(f"no {what} after {self.timeout:g} s{note}")
            time.sleep(POLL)

    # ---- Lifetime

    def start(self):
        """Generates both instances' keys and config, starts them, and waits
        until their REST APIs answer and they are connected."""
        for instance in self.instances():
            instance.generate(self.env(instance))
        # Only a dials. When both dial at once, each from its listening port
        # to the other's, the two calls can become one TCP connection (a
        # simultaneous open) on which both sides wait to be answered as the
        # caller: nothing moves until Syncthing's 20 s Hello timeout.
        self.a.configure(self.b, dials=True)
        self.b.configure(self.a, dials=False)
        # b listens before a starts, so a's first call reaches it (a missed
        # call is tried again only seconds later).
        for instance in (self.b, self.a):
            instance.launch(self.env(instance))
            self.wait(f"REST API of syncthing {instance.name}",
                      lambda i=instance: i.call("GET", "/rest/system/ping") == {"ping": "pong"})
        for instance in self.instances():
            peer = self.other(instance)
            self.wait(f"connection from syncthing {instance.name} to {peer.name}",
                      lambda i=instance, p=peer: i.call("GET", "/rest/system/connections")["connections"]
                      .get(p.device_id, {}).get("connected"))

    def stop(self):
        """Ends both instances and removes their homes (and the work folder
        when the pair made it). The shared folders stay, as the caller's."""
        for instance in self.instances():
            instance.ask_to_stop()
        for instance in self.instances():
            instance.stop()
        for instance in self.instances():
            shutil.rmtree(instance.home, ignore_errors=True)
        if self.own_workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)

    # ---- The shared folder

    def share(self, folder_id, path_a, path_b):
        """Shares one folder between the two, at `path_a` on a and `path_b`
        on b (made when missing), and waits until both have scanned it and
        each knows the other's index."""
        self.folder_id = folder_id
        self.a.folder = os.path.abspath(path_a)
        self.b.folder = os.path.abspath(path_b)
        for instance in self.instances():
            instance.call("POST", "/rest/config/folders", body={
                "id": folder_id, "label": folder_id, "path": instance.folder, "type": "sendreceive",
                "devices": [{"deviceID": self.a.device_id}, {"deviceID": self.b.device_id}],
                "rescanIntervalS": 86400, "fsWatcherEnabled": False, "minDiskFree": {"value": 0, "unit": "%"},
            })
        self.settle()

    def path(self, instance, relative):
        return os.path.join(instance.folder, relative)

    def scan(self, instance):
        """A full scan of the folder on one instance; returns when it is done."""
        def scanned():
            instance.call("POST", "/rest/db/scan", {"folder": self.folder_id}, timeout=self.timeout)
            return True

        self.wait(f"scan of {self.folder_id} on syncthing {instance.name}", scanned)

    def in_sync(self):
        """Whether both are idle, need nothing, and each has seen the other's
        latest index: the folders hold the same files."""
        status = {}
        for instance in self.instances():
            s = instance.call("GET", "/rest/db/status", {"folder": self.folder_id})
            if s["state"] != "idle" or s["needTotalItems"] != 0 or s.get("pullErrors", 0):
                return False
            status[instance.name] = s
        for instance in self.instances():
            peer = self.other(instance)
            c = instance.call("GET", "/rest/db/completion", {"folder": self.folder_id, "device": peer.device_id})
            if c["completion"] != 100 or c["needItems"] != 0 or c["needDeletes"] != 0:
                return False
            if c.get("sequence") != status[peer.name]["sequence"]:
                return False
        return status["a"]["globalTotalItems"] == status["b"]["globalTotalItems"]

    def settle(self):
        """Scans both folders and waits until they are in sync."""
        for instance in self.instances():
            self.scan(instance)
        self.wait(f"folder {self.folder_id} in sync on both", self.in_sync)

    def carry(self, source, relative, data, mode=None):
        """Writes `data` to `relative` in `source`'s folder (under a
        temporary name, then renamed, as a careful writer does), asks for a
        scan, and waits until the other instance holds it byte for byte.
        Returns the path of the copy."""
        target = self.path(source, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        temporary = target + ".writing"
        with open(temporary, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        if mode is not None:
            os.chmod(temporary, mode)
        os.replace(temporary, target)
        self.scan(source)
        copy = self.path(self.other(source), relative)
        self.wait(f"{relative} carried from syncthing {source.name} to {self.other(source).name}",
                  lambda: same_bytes(copy, data))
        self.wait(f"folder {self.folder_id} in sync on both", self.in_sync)
        return copy


def listing(top):
    """Every file and folder under `top`, as sorted paths relative to it."""
    names = []
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            names.append(os.path.relpath(os.path.join(root, name), top))
    return sorted(names)


def same_bytes(path, data):
    try:
        with open(path, "rb") as f:
            return f.read() == data
    except FileNotFoundError:
        return False
