// The described machine's Bluetooth controller.
#pragma once

#include "platform/bluetooth.h"
#include "platform/machine/described_machine.h"

namespace vardle {

// "bluetooth": {"controller": {"powered": true, "discoverable": false, "devices": [
// {"paired": true, "connected": true, "kind": "mouse"}]}, "supportsPowerOff": true}: no
// "controller" (or null) is none; a device's kind is "mouse", "keyboard" or anything else.
// Switching records a "bluetooth-power" or "bluetooth-discoverable" event and changes the
// described controller.
class MachineBluetooth : public Bluetooth {
  public:
    explicit MachineBluetooth(DescribedMachine& m) : m_(m) {}
    std::optional<BluetoothState> controller() override;
    std::optional<bool> supportsPowerOff() override;
    bool setPower(bool on) override;
    bool setDiscoverable(bool on) override;

  private:
    bool set(const char* event, const char* key, bool on);
    DescribedMachine& m_;
};

}  // namespace vardle
