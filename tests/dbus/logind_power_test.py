#!/usr/bin/env python3
"""The logind power source against a mock logind on a private bus.

logind_power_test.py VARDLE_HOST
"""
import subprocess
import sys

from harness import Checks, PrivateBus, Repl, settles

HOST = sys.argv[1]
LOGIN1 = ("org.freedesktop.login1", "/org/freedesktop/login1")


def main():
    check = Checks()
    with PrivateBus() as bus:
        bus.mock("--template", "logind", name="org.freedesktop.login1")

        def inhibitors():
            return bus.call(*LOGIN1, "org.freedesktop.login1.Manager.ListInhibitors").count(
                "'vardle'")

        def emit(start):
            bus.call(*LOGIN1, "org.freedesktop.DBus.Mock.EmitSignal",
                     "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                     "[<%s>]" % ("true" if start else "false"))

        repl = Repl(HOST, bus.env, bus.home)
        repl.send({"advance": 0.1})
        # A failed registration says so on standard output.
        check(not repl.named("stdout"), "registers with logind")
        check(inhibitors() == 1, "holds a delay inhibitor for sleep")

        # A PrepareForSleep from anyone but the owner of the name is not logind speaking.
        subprocess.run(["gdbus", "emit", "--system", "-o", "/org/freedesktop/login1", "-s",
                        "org.freedesktop.login1.Manager.PrepareForSleep", "true"], env=bus.env,
                       timeout=10, check=True)
        repl.send({"advance": 0.3})
        check(not repl.named("power-allowed"), "ignores a sleep signal from another sender")
        check(inhibitors() == 1, "keeps the inhibitor while no sleep is announced")

        emit(True)
        repl.send({"advance": 0.3})
        check(len(repl.named("power-allowed")) == 1, "acknowledges the coming sleep")
        check(settles(lambda: inhibitors() == 0),
              "lets the sleep go ahead by releasing the inhibitor")

        emit(False)
        repl.send({"advance": 0.3})
        check(settles(lambda: inhibitors() == 1), "takes a new inhibitor after wake")
        repl.close()
        check(settles(lambda: inhibitors() == 0), "releases the inhibitor when the last core goes")
    sys.exit(check.exit_code())


if __name__ == "__main__":
    main()
