#!/usr/bin/env python3
"""The battery's UPower source against a mock UPower on a private bus.

upower_battery_test.py VARDLE_HOST
"""
import os
import sys
import tempfile

import dbus

from harness import Checks, PrivateBus, Repl, settles

HOST = sys.argv[1]
DEVICE = "org.freedesktop.UPower.Device"
MOCK = "org.freedesktop.DBus.Mock"


class BatteryRepl(Repl):
    def __init__(self, env, home):
        # No sysfs supplies: what is read comes from UPower or from nowhere.
        super().__init__(HOST, env, home, "--sys", "/nonexistent")

    def battery(self):
        # Past the moment for which one reading serves a whole refresh.
        self.send({"advance": 0.3})
        return self.send({"call": "updateBattery"})["result"]


def d(value):
    return dbus.Double(value, variant_level=1)


def discharging(charge, design, volts, cycles, seconds_left):
    """A laptop battery's properties, discharging, with charge Wh of 100 and design Wh."""
    return {
        "Type": dbus.UInt32(2, variant_level=1), "PowerSupply": True, "IsPresent": True,
        "State": dbus.UInt32(2, variant_level=1), "Percentage": d(charge), "Energy": d(charge),
        "EnergyFull": d(100.0), "EnergyFullDesign": d(design), "EnergyRate": d(0.0),
        "Voltage": d(volts), "ChargeCycles": dbus.Int32(cycles, variant_level=1),
        "TimeToEmpty": dbus.Int64(seconds_left, variant_level=1),
        "TimeToFull": dbus.Int64(0, variant_level=1)}


def main():
    checks = Checks()

    def check(ok, what, got=None):
        checks(ok, what + ("" if ok else f": got {got}"))

    with PrivateBus() as private:
        env, home = private.env, private.home
        bus = dbus.bus.BusConnection(env["DBUS_SYSTEM_BUS_ADDRESS"])

        # Nobody owns UPower's name and there is no sysfs battery: no battery, no devices.
        repl = BatteryRepl(env, home)
        check(repl.battery() == [0, 0, "??:??", 0, 0, 0, 0, "0.0"],
              "no UPower and no sysfs battery: no battery")
        repl.close()

        private.mock("--template", "upower", name="org.freedesktop.UPower")
        upower = bus.get_object("org.freedesktop.UPower", "/org/freedesktop/UPower")
        mock = dbus.Interface(upower, MOCK)
        props = dbus.Interface(upower, "org.freedesktop.DBus.Properties")

        # UPower without devices: a machine without a battery, for good.
        repl = BatteryRepl(env, home)
        got = repl.battery()
        check(got[1] == 0 and got[5] == 0 and got[6] == 0, "UPower without a battery", got)
        mock.AddDischargingBattery("late_BAT", "Late", 50.0, 600)
        got = repl.battery()
        check(got[1] == 0, "a battery that comes later stays unseen", got)
        repl.close()
        mock.RemoveDevice("/org/freedesktop/UPower/devices/late_BAT")

        # A discharging laptop: 80 of 100 Wh against 110 Wh designed, 150 minutes left.
        props.Set("org.freedesktop.UPower", "OnBattery", True)
        bat = "/org/freedesktop/UPower/devices/battery_BAT0"
        mock.AddObject(bat, DEVICE, discharging(80.0, 110.0, 12.34, 312, 9000), [])
        repl = BatteryRepl(env, home)
        got = repl.battery()
        check(got == [80, 1, "02:30", 312, 90.90908813476562, 0, 0, "12.3"],
              "a discharging laptop", got)

        # A mouse's battery is a device's, not the laptop's.
        mock.AddObject("/org/freedesktop/UPower/devices/mouse_dev", DEVICE,
                       {"Type": dbus.UInt32(5, variant_level=1), "PowerSupply": False,
                        "IsPresent": True, "Percentage": d(45.0), "Energy": d(0.0)}, [])
        mock.AddObject("/org/freedesktop/UPower/devices/keyboard_dev", DEVICE,
                       {"Type": dbus.UInt32(6, variant_level=1), "PowerSupply": False,
                        "IsPresent": True, "Percentage": d(70.0)}, [])
        mock.AddObject("/org/freedesktop/UPower/devices/headset_dev", DEVICE,
                       {"Type": dbus.UInt32(2, variant_level=1), "PowerSupply": False,
                        "IsPresent": True, "Percentage": d(5.0), "Energy": d(1.0),
                        "EnergyFull": d(1.0), "State": dbus.UInt32(2, variant_level=1)}, [])
        got = repl.battery()
        check(got == [80, 1, "02:30", 312, 90.90908813476562, 45, 70, "12.3"],
              "a mouse and a keyboard with their charges", got)

        # Without an estimate yet while discharging, the system gives -1 and the battery's
        # own average is none: no time is shown.
        mock.SetDeviceProperties(bat, {"TimeToEmpty": dbus.Int64(0, variant_level=1)})
        got = repl.battery()
        check(got[1] == 1 and got[2] == "??:??", "no estimate yet shows no time", got)

        # Charging on external power, 30 minutes to full.
        props.Set("org.freedesktop.UPower", "OnBattery", False)
        mock.SetDeviceProperties(bat, {"State": dbus.UInt32(1, variant_level=1),
                                       "Energy": d(60.0), "Percentage": d(60.0),
                                       "TimeToFull": dbus.Int64(1800, variant_level=1)})
        got = repl.battery()
        # 60 of 100 divided first in 32-bit floats, as the charge is: 60.000003814697266.
        check(got[:3] == [60.000003814697266, 2, "00:30"], "a charging laptop", got)

        # Full on external power: status 3 and no time.
        mock.SetDeviceProperties(bat, {"State": dbus.UInt32(4, variant_level=1),
                                       "Energy": d(100.0), "Percentage": d(100.0),
                                       "TimeToFull": dbus.Int64(0, variant_level=1)})
        got = repl.battery()
        check(got[:3] == [100, 3, "??:??"], "a full one on external power", got)

        # Held at 80 % by a charge threshold: full on external power, never "on battery".
        mock.SetDeviceProperties(bat, {"State": dbus.UInt32(5, variant_level=1),
                                       "Energy": d(80.0), "Percentage": d(80.0)})
        got = repl.battery()
        check(got[:3] == [80, 3, "??:??"], "pending charge counts as fully charged", got)

        # A UPower that never answers: the call comes back within its bound, the status and
        # values stay, the devices read -1 (the lookup failed).
        # It notes when it would have answered: a call that waited for the answer could only
        # come back after that.
        answered = tempfile.mktemp(prefix="vardle-upower-")
        mock.AddMethod("org.freedesktop.UPower", "EnumerateDevices", "", "ao",
                       "import time; time.sleep(10); open(%r, 'w').close(); ret = []" % answered)
        repl.send({"advance": 0.3})
        got = repl.send({"call": "updateBattery"})["result"]
        check(not os.path.exists(answered), "a UPower that never answers does not hold the call")
        check(got[:3] == [80, 3, "??:??"] and got[5] == -1 and got[6] == -1,
              "a UPower that never answers is a refused query", got)
        # The mock is busy until then.
        check(settles(lambda: os.path.exists(answered), 60), "the slow answer ends")
        os.remove(answered)
        mock.AddMethod("org.freedesktop.UPower", "EnumerateDevices", "", "ao",
                       'ret = [k for k in objects.keys() if "/devices" in k and '
                       'not k.endswith("/DisplayDevice")]')
        got = repl.battery()
        check(got[:3] == [80, 3, "??:??"] and got[5] == 45, "asked again at the next refresh",
              got)

        # UPower restarts between two refreshes with other devices: nothing the old owner said
        # stands, and what the new one says is read, its signals included.
        first = private.mocks.pop()
        first.terminate()
        first.wait()
        check(settles(lambda: "org.freedesktop.UPower" not in private.names()), "UPower has gone")
        private.mock("--template", "upower", name="org.freedesktop.UPower")
        upower = bus.get_object("org.freedesktop.UPower", "/org/freedesktop/UPower")
        mock = dbus.Interface(upower, MOCK)
        dbus.Interface(upower, "org.freedesktop.DBus.Properties").Set(
            "org.freedesktop.UPower", "OnBattery", True)
        mock.AddObject(bat, DEVICE, discharging(40.0, 100.0, 11.0, 7, 3600), [])
        got = repl.battery()
        check(got == [40, 1, "01:00", 7, 100, 0, 0, "11.0"], "the new UPower's battery", got)
        mock.SetDeviceProperties(bat, {"Percentage": d(39.0), "Energy": d(39.0)})
        got = repl.battery()
        check(got[0] == 39, "the new UPower's changes are heard", got)
        repl.close()
    sys.exit(checks.exit_code())


if __name__ == "__main__":
    main()
