"""What the D-Bus source tests share: a private bus, python3-dbusmock services on it, and a
vardle-host repl that talks to them.

    with PrivateBus() as bus:
        bus.mock("--template", "logind")           # or a bare name, path and interface
        repl = Repl(bus.env, home)
"""
import json
import os
import subprocess
import tempfile
import time


def settles(predicate, seconds=60.0):
    """True once predicate() holds, False when it still doesn't after the given time: a
    generous bound by default, for a busy machine, which only turns a hang into a failure."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


class Checks:
    def __init__(self):
        self.failures = []

    def __call__(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            self.failures.append(what)

    def exit_code(self):
        return 1 if self.failures else 0


class PrivateBus:
    """One dbus-daemon standing for both the system and the session bus."""

    def __enter__(self):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                        "--print-address=1"], stdout=subprocess.PIPE, text=True)
        address = self.daemon.stdout.readline().strip()
        self.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address,
                        DBUS_SESSION_BUS_ADDRESS=address)
        self.env.pop("DISPLAY", None)
        self.mocks = []
        self.home = tempfile.mkdtemp(prefix="vardle-dbus-")
        return self

    def mock(self, *args, name=None):
        """Starts python3-dbusmock with args; waits until name (or the template's) is owned."""
        proc = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system", *args],
                                env=self.env, stdout=subprocess.DEVNULL)
        self.mocks.append(proc)
        wanted = name or (args[0] if args[0] != "--template" else None)
        if wanted and not settles(lambda: wanted in self.names()):
            raise AssertionError("the mock " + wanted + " never came up")
        return proc

    def names(self):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.ListNames")

    def call(self, name, path, method, *args):
        """gdbus call: its printed answer ("" on failure)."""
        return subprocess.run(["gdbus", "call", "--system", "-d", name, "-o", path, "-m", method,
                               *args], env=self.env, capture_output=True, text=True,
                              timeout=10).stdout

    def __exit__(self, *exc):
        for proc in self.mocks:
            proc.terminate()
            proc.wait()
        self.daemon.terminate()
        self.daemon.wait()
        subprocess.run(["rm", "-rf", self.home])
        return False


class Repl:
    """vardle-host repl on the real machine's sources; events are kept as they arrive."""

    def __init__(self, host, env, home, *extra):
        self.proc = subprocess.Popen([host, "repl", "--home", home, *extra],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     env=env)
        self.events = []

    def send(self, request):
        self.proc.stdin.write(json.dumps(request) + "\n")
        self.proc.stdin.flush()
        while True:
            line = json.loads(self.proc.stdout.readline())
            if "event" not in line:
                return line
            self.events.append(line)

    def call(self, operation, *args):
        return self.send({"call": operation, "args": list(args)}).get("result")

    def named(self, name):
        return [e for e in self.events if e["event"] == name]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)
