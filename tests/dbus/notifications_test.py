#!/usr/bin/env python3
"""The notification module against a mock notification service on a private session bus:
what is posted, a replacement, a click, and clicks that must not count.

notifications_test.py VARDLE_HOST
"""
import os
import pathlib
import struct
import subprocess
import sys
import zlib

import dbus

from harness import Checks, PrivateBus, Repl

HOST = sys.argv[1]
NAME, PATH = "org.freedesktop.Notifications", "/org/freedesktop/Notifications"


def tiny_png(path):
    """A 2 by 1 red PNG."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"\x00" + b"\xff\x00\x00" * 2
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 1, 8, 2, 0,
                                                                       0, 0))
                     + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    check = Checks()
    with PrivateBus() as bus:
        icons = pathlib.Path(bus.home, "Library/Widgets/vardle2.wdgt/Icons/Growl")
        icons.mkdir(parents=True)
        tiny_png(icons / "Temperature.png")
        bus.mock("--template", "notification_daemon", name=NAME)
        connection = dbus.bus.BusConnection(bus.env["DBUS_SESSION_BUS_ADDRESS"])
        mock = dbus.Interface(connection.get_object(NAME, PATH), "org.freedesktop.DBus.Mock")

        def notifies():
            return [call[2] for call in mock.GetCalls() if call[1] == "Notify"]

        repl = Repl(HOST, bus.env, bus.home)
        check(repl.call("growlPresents") is True, "present while the service runs")

        repl.call("postGrowlNotify_ofType_withExtra_", "<b>hot</b> & cold", 3, "80\u00b0C")
        posted = notifies()
        check(len(posted) == 1, "posts one notification")
        app, replaces, icon, summary, body, actions, hints, timeout = posted[0]
        check(app == "vardle2" and summary == "CPU temperature: 80\u00b0C", "title and application")
        check(body == "&lt;b&gt;hot&lt;/b&gt; &amp; cold", "the page's text escaped for markup")
        check(list(actions)[:1] == ["default"], "carries the default action")
        check("image-data" in hints and int(hints["image-data"][0]) == 2,
              "the icon decoded into image data")
        check(replaces == 0, "a first notification replaces nothing")

        repl.call("postGrowlNotify_ofType_withExtra_", "again", 3, "81\u00b0C")
        check(notifies()[1][1] == 1, "one with the same identifier replaces the one on screen")
        repl.call("postGrowlNotify_ofType_withExtra_", "memory", 2, 100)
        check(notifies()[2][1] == 0, "another type is a notification of its own")

        # Another sender's click is not the service speaking.
        subprocess.run(["gdbus", "emit", "--session", "-o", PATH, "-s",
                        "org.freedesktop.Notifications.ActionInvoked", "1", "default"],
                       env=bus.env, timeout=10, check=True)
        repl.send({"advance": 0.3})
        check(not repl.named("evaluate"), "ignores a click from another sender")

        mock.EmitSignal("org.freedesktop.Notifications", "ActionInvoked", "us",
                        [dbus.UInt32(1), "default"])
        repl.send({"advance": 0.3})
        shown = [e["script"] for e in repl.named("evaluate")]
        check(shown == ["skipOnShow = true; showWindow(3);"], "a click shows the alert's view")
        check([e["name"] for e in repl.named("notification")] == ["com.apple.dashboard.awake"],
              "and brings the widget forward")

        mock.EmitSignal("org.freedesktop.Notifications", "NotificationClosed", "uu",
                        [dbus.UInt32(1), dbus.UInt32(2)])
        mock.EmitSignal("org.freedesktop.Notifications", "ActionInvoked", "us",
                        [dbus.UInt32(1), "default"])
        mock.EmitSignal("org.freedesktop.Notifications", "ActionInvoked", "us",
                        [dbus.UInt32(99), "default"])
        repl.send({"advance": 0.3})
        check(len(repl.named("evaluate")) == 1,
              "no click for a closed notification or one never posted")
        repl.close()

        # Without the service the module is there but not running, and posting is harmless.
        subprocess.run(["pkill", "-f", "dbusmock.*notification_daemon"], env=bus.env)
        repl = Repl(HOST, bus.env, bus.home)
        check(repl.call("growlPresents") is False, "not present while the service is gone")
        repl.call("postGrowlNotify_ofType_withExtra_", "x", 1, 1)
        check(repl.send({"advance": 0.1}) == {"ok": True}, "posting without the service is harmless")
        repl.close()
    sys.exit(check.exit_code())


if __name__ == "__main__":
    main()
