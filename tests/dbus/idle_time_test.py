#!/usr/bin/env python3
"""The session's idle time from the desktop's idle monitor and from logind's idle hint, each a
mock on a private bus.

idle_time_test.py VARDLE_HOST
"""
import sys
import time

from harness import Checks, PrivateBus, Repl

HOST = sys.argv[1]
MONITOR = ("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
           "org.gnome.Mutter.IdleMonitor")
SESSION = "/org/freedesktop/login1/session/auto"


def main():
    check = Checks()
    with PrivateBus() as bus:
        repl = Repl(HOST, bus.env, bus.home)
        check(repl.call("isUserIdle") is False, "not idle while no source answers")

        # logind's hint alone: idle since a time 300 s ago.
        bus.mock("org.freedesktop.login1", "/org/freedesktop/login1",
                 "org.freedesktop.login1.Manager")
        since = int((time.time() - 300) * 1e6)
        bus.call("org.freedesktop.login1", "/org/freedesktop/login1",
                 "org.freedesktop.DBus.Mock.AddObject", SESSION,
                 "org.freedesktop.login1.Session",
                 "{'IdleHint': <true>, 'IdleSinceHint': <uint64 %d>}" % since, "[]")
        check(repl.call("isUserIdle") is True, "idle from logind's hint, idle for 300 s")
        bus.call("org.freedesktop.login1", SESSION, "org.freedesktop.DBus.Mock.UpdateProperties",
                 "org.freedesktop.login1.Session", "{'IdleHint': <false>}")
        check(repl.call("isUserIdle") is False, "not idle once logind's hint is cleared")

        # The idle monitor answers first when it is there: 10 s idle, whatever logind says.
        bus.call("org.freedesktop.login1", SESSION, "org.freedesktop.DBus.Mock.UpdateProperties",
                 "org.freedesktop.login1.Session", "{'IdleHint': <true>}")
        bus.mock(*MONITOR)
        bus.call(MONITOR[0], MONITOR[1], "org.freedesktop.DBus.Mock.AddMethod", MONITOR[2],
                 "GetIdletime", "", "t", "ret = 10000")
        check(repl.call("isUserIdle") is False, "the idle monitor's 10 s come before logind's")
        bus.call(MONITOR[0], MONITOR[1], "org.freedesktop.DBus.Mock.AddMethod", MONITOR[2],
                 "GetIdletime", "", "t", "ret = 250000")
        check(repl.call("isUserIdle") is True, "idle after 250 s by the idle monitor")
        repl.close()
    sys.exit(check.exit_code())


if __name__ == "__main__":
    main()
