#!/usr/bin/env python3
"""The logind power source against a mock logind on a private bus.

logind_power_test.py VARDLE_HOST
"""
import subprocess
import sys
import tempfile

from dbus_support import Repl, private_bus, wait_for

HOST = sys.argv[1]
LOGIN1 = ["-d", "org.freedesktop.login1", "-o", "/org/freedesktop/login1"]


def gdbus(env, *args):
    return subprocess.run(["gdbus", "call", "--system", *args], env=env, capture_output=True,
                          text=True, timeout=10).stdout


def inhibitors(env):
    return gdbus(env, *LOGIN1, "-m", "org.freedesktop.login1.Manager.ListInhibitors").count(
        "'vardle'")


def main():
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    bus, _, env = private_bus()
    mock = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template",
                             "logind"], env=env, stdout=subprocess.DEVNULL)
    home = tempfile.mkdtemp(prefix="vardle-dbus-")
    try:
        wait_for(lambda: "login1" in gdbus(env, "-d", "org.freedesktop.DBus", "-o",
                                           "/org/freedesktop/DBus", "-m",
                                           "org.freedesktop.DBus.ListNames"), "the mock")
        repl = Repl(HOST, env, home)
        repl.send({"advance": 0.1})
        check(not repl.named("stdout"), "registers with logind")
        check(inhibitors(env) == 1, "holds a delay inhibitor for sleep")

        # A PrepareForSleep from anyone but the owner of the name is not logind speaking.
        subprocess.run(["gdbus", "emit", "--system", "-o", "/org/freedesktop/login1", "-s",
                        "org.freedesktop.login1.Manager.PrepareForSleep", "true"], env=env,
                       timeout=10, check=True)
        repl.send({"advance": 0.3})
        check(not repl.named("power-allowed"), "ignores a sleep signal from another sender")

        gdbus(env, *LOGIN1, "-m", "org.freedesktop.DBus.Mock.EmitSignal",
              "org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<true>]")
        repl.send({"advance": 0.3})
        check(len(repl.named("power-allowed")) == 1, "acknowledges the coming sleep")
        wait_for(lambda: inhibitors(env) == 0, "the inhibitor's release")
        check(True, "lets the sleep go ahead by releasing the inhibitor")

        gdbus(env, *LOGIN1, "-m", "org.freedesktop.DBus.Mock.EmitSignal",
              "org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<false>]")
        repl.send({"advance": 0.3})
        wait_for(lambda: inhibitors(env) == 1, "a new inhibitor after wake")
        check(True, "takes a new inhibitor after wake")
        repl.close()
        wait_for(lambda: inhibitors(env) == 0, "the inhibitor's release at close")
        check(True, "releases the inhibitor when the last core goes")
    finally:
        mock.terminate()
        bus.terminate()
        mock.wait()
        bus.wait()
        subprocess.run(["rm", "-rf", home])
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
