#!/usr/bin/env python3
"""The wireless card from NetworkManager and the Bluetooth controller from BlueZ, each a
python3-dbusmock template on a private bus.

network_wireless_test.py VARDLE_HOST
"""
import sys

from harness import Checks, PrivateBus, Repl

HOST = sys.argv[1]
NM = "org.freedesktop.NetworkManager"
NM_PATH = "/org/freedesktop/NetworkManager"
NM_MOCK = ("org.freedesktop.NetworkManager", "/org/freedesktop")
WIRELESS = "org.freedesktop.NetworkManager.Device.Wireless"
BLUEZ = ("org.bluez", "/")
ADAPTER = "/org/bluez/hci0"
MOUSE = "11:22:33:44:55:66"


def prop(bus, name, path, interface, member):
    return bus.call(name, path, "org.freedesktop.DBus.Properties.Get", interface, member).strip()


def wifi(bus, check):
    repl = Repl(HOST, bus.env, bus.home)
    check(repl.call("updateAirport") == [False, True, 0, "Unknown"], "no NetworkManager: no card")
    check(repl.call("powerAirport__", False, False) is False, "no card reads as switched off")

    bus.mock("--template", "networkmanager", name=NM)
    check(repl.call("updateAirport") == [False, True, 0, "Unknown"],
          "NetworkManager without a Wi-Fi device: no card")
    device = bus.call(*NM_MOCK, "org.freedesktop.DBus.Mock.AddWiFiDevice", "wlan0", "wlan0",
                      "100").strip()[2:-3]
    check(repl.call("updateAirport") == [True, True, 0, "Unknown"],
          "a Wi-Fi device appearing later is found, on and without a network")

    ap = bus.call(*NM_MOCK, "org.freedesktop.DBus.Mock.AddAccessPoint", device, "ap1",
                  "Home \u00e9", "00:11:22:33:44:55", "2", "2437", "54000", "80",
                  "0").strip()[2:-3]
    bus.call(NM, device, "org.freedesktop.DBus.Mock.AddProperty", WIRELESS,
             "ActiveAccessPoint", "<objectpath '%s'>" % ap)
    check(repl.call("updateAirport") == [True, True, 80, "Home \u00e9"],
          "the active access point's name and strength (80 %)")
    bus.call(NM, ap, "org.freedesktop.DBus.Mock.UpdateProperties",
             "org.freedesktop.NetworkManager.AccessPoint", "{'Strength': <byte 57>}")
    check(repl.call("updateAirport")[2] == 56.875, "57 % reads 56.875, to the 0.625 step")

    bus.call(NM, NM_PATH, "org.freedesktop.DBus.Mock.UpdateProperties", NM,
             "{'WirelessHardwareEnabled': <false>}")
    check(repl.call("updateAirport") == [True, False, 0, "Unknown"],
          "blocked by the hardware switch: off, no name")
    check(repl.call("powerAirport__", False, True) is False, "a fresh reading says off")
    bus.call(NM, NM_PATH, "org.freedesktop.DBus.Mock.UpdateProperties", NM,
             "{'WirelessHardwareEnabled': <true>}")

    check(repl.call("powerAirport__", True, False) is True, "switching answers true")
    check(prop(bus, NM, NM_PATH, NM, "WirelessEnabled") == "(<false>,)",
          "switching off sets NetworkManager's Wi-Fi switch")
    check(repl.call("updateAirport")[1] is False, "and the next reading shows it off")
    repl.call("powerAirport__", True, True)
    check(prop(bus, NM, NM_PATH, NM, "WirelessEnabled") == "(<true>,)", "and on again")
    repl.close()


def bluetooth(bus, check):
    repl = Repl(HOST, bus.env, bus.home)
    check(repl.call("updateBluetooth") == [False, False, False, 0], "no BlueZ: no controller")
    check(repl.call("setBluetoothPower_", True) is False, "no controller: nothing to switch")

    bus.mock("--template", "bluez5", name="org.bluez")
    check(repl.call("updateBluetooth") == [False, False, False, 0], "BlueZ without an adapter")
    bus.call(*BLUEZ, "org.bluez.Mock.AddAdapter", "hci0", "vardle-test")
    check(repl.call("updateBluetooth") == [True, True, False, 0], "an adapter, powered")

    bus.call(*BLUEZ, "org.bluez.Mock.AddDevice", "hci0", MOUSE, "Mouse")
    bus.call(*BLUEZ, "org.bluez.Mock.PairDevice", "hci0", MOUSE, "9600")
    # The template keeps the class it added the device with: 0x2580 is a mouse.
    bus.call("org.bluez", ADAPTER + "/dev_" + MOUSE.replace(":", "_"),
             "org.freedesktop.DBus.Mock.UpdateProperties", "org.bluez.Device1",
             "{'Class': <uint32 9600>}")
    check(repl.call("updateBluetooth") == [True, True, False, 0], "paired but not connected")
    bus.call(*BLUEZ, "org.bluez.Mock.ConnectDevice", "hci0", MOUSE)
    check(repl.call("updateBluetooth") == [True, True, False, 1], "a connected paired mouse")
    check(repl.call("setBluetoothPower_", False) is False,
          "switching off is refused while the mouse is connected")
    check(prop(bus, "org.bluez", ADAPTER, "org.bluez.Adapter1", "Powered") == "(<true>,)",
          "and the adapter stays on")

    bus.call(*BLUEZ, "org.bluez.Mock.DisconnectDevice", "hci0", MOUSE)
    check(repl.call("setBluetoothPower_", False) is True, "without it the switch is made")
    check(prop(bus, "org.bluez", ADAPTER, "org.bluez.Adapter1", "Powered") == "(<false>,)",
          "the adapter is off")
    check(repl.call("bluetoothPower") is True, "the stored state waits for the next reading")
    check(repl.call("updateBluetooth") == [True, False, False, 0], "which shows it off")
    repl.call("setBluetoothDiscoverable_", True)
    check(prop(bus, "org.bluez", ADAPTER, "org.bluez.Adapter1", "Discoverable") == "(<true>,)",
          "discoverability is switched on the adapter")
    repl.close()


def main():
    check = Checks()
    with PrivateBus() as bus:
        wifi(bus, check)
    with PrivateBus() as bus:
        bluetooth(bus, check)
    sys.exit(check.exit_code())


if __name__ == "__main__":
    main()
