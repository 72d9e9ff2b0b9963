// The described machine's wireless card.
#pragma once

#include "platform/machine/described_machine.h"
#include "platform/wireless_card.h"

namespace vardle {

// "wireless": {"available": "present", "attach": true, "info": {"quality": [40, 30],
// "power": 1, "name": "Home"}}: "available" is "present", "absent" (the default) or
// "unknown" (the service could not be asked); "info": null is a reading that fails; the
// name may be given as bytes ("nameHex": "e9746521"). Switching records a "wireless-power"
// event and sets the described power, unless "switchable" is false.
class MachineWirelessCard : public WirelessCard {
  public:
    explicit MachineWirelessCard(DescribedMachine& m) : m_(m) {}
    Availability available() override;
    bool attach() override;
    std::optional<WirelessInfo> info() override;
    bool setPower(bool on) override;

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
