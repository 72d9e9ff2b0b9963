// The Bluetooth controller from BlueZ over D-Bus: the first adapter and the devices on it.
#pragma once

#include <string>

#include "platform/bluetooth.h"
#include "platform/linux/dbus_client.h"

namespace vardle::linux_source {

// A Bluetooth class-of-device value names a pointing device (mouse) or a keyboard.
bool classIsMouse(uint32_t cod);
bool classIsKeyboard(uint32_t cod);

class BluezBluetooth : public Bluetooth {
  public:
    BluezBluetooth();
    std::optional<BluetoothState> controller() override;
    std::optional<bool> supportsPowerOff() override;
    bool setPower(bool on) override;
    bool setDiscoverable(bool on) override;

  private:
    bool set(const char* property, bool on);
    DBusClient bluez_;
    std::string adapter_;  // the adapter's object path as last found
};

}  // namespace vardle::linux_source
