"""What the D-Bus tests share: a private bus, the repl of vardle-host on it, and waiting."""
import json
import os
import subprocess
import time


def wait_for(predicate, what):
    for _ in range(100):
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def private_bus():
    """A bus of our own that stands for both the system and the session bus.

    Returns the daemon's process, its address and the environment that points at it."""
    proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                            stdout=subprocess.PIPE, text=True)
    address = proc.stdout.readline().strip()
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address, DBUS_SESSION_BUS_ADDRESS=address)
    return proc, address, env


class Repl:
    """vardle-host repl: one request a line, its answer after the events it caused."""

    def __init__(self, host, env, home, *args):
        self.proc = subprocess.Popen([host, "repl", "--home", home, *args],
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

    def named(self, name):
        return [e for e in self.events if e["event"] == name]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)
