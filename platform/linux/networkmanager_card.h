// The wireless card from NetworkManager over D-Bus: its first Wi-Fi device, the radio
// switches, and the active access point's name and strength.
#pragma once

#include <string>

#include "platform/linux/dbus_client.h"
#include "platform/wireless_card.h"

namespace vardle::linux_source {

// The two quality values whose sum is the strength (0 to 100) × 1.6, rounded, so that the
// sampler's (sum × 0.625) gives the strength back to its 0.625 step.
WirelessInfo qualityFromStrength(int strength);

class NetworkManagerCard : public WirelessCard {
  public:
    NetworkManagerCard();
    Availability available() override;
    bool attach() override;
    std::optional<WirelessInfo> info() override;
    bool setPower(bool on) override;

  private:
    DBusClient nm_;
    std::string device_;  // the Wi-Fi device's object path, once found
};

}  // namespace vardle::linux_source
