// The Bluetooth controller and its paired devices.
#pragma once

#include <optional>

namespace vardle {

struct BluetoothState {
    bool powered = false;
    bool discoverable = false;
    int connectedPaired = 0;  // paired devices that are connected
    // A connected mouse or keyboard, which switching the controller would cut off.
    bool mousePresent = false;
    bool keyboardPresent = false;
};

class Bluetooth {
  public:
    virtual ~Bluetooth() = default;
    // The local controller's state; nullopt when no controller is available (none, or no
    // service to ask, or the service did not answer).
    virtual std::optional<BluetoothState> controller() = 0;
    // Whether the controller can be switched off; nullopt when the service doesn't say.
    virtual std::optional<bool> supportsPowerOff() = 0;
    // Ask the controller to change; false when the request was refused or failed.
    virtual bool setPower(bool on) = 0;
    virtual bool setDiscoverable(bool on) = 0;
};

}  // namespace vardle
