// The wireless card: whether there is one, its information record and its power switch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vardle {

// The card's information record, as the sampler reads it.
struct WirelessInfo {
    // Two quality values; their sum × 0.625 is the signal level in percent.
    uint16_t quality1 = 0;
    uint16_t quality2 = 0;
    uint16_t power = 0;  // nonzero: the card is switched on
    // The current network's name as the bytes the network sends (at most 32); empty for none.
    std::string networkName;
};

class WirelessCard {
  public:
    enum class Availability {
        Present,  // a card exists
        Absent,   // there is definitely none (no card, or no service that could have one)
        Unknown,  // the service could not be asked: ask again later
    };
    virtual ~WirelessCard() = default;
    virtual Availability available() = 0;
    // Attaches the card for reading and switching; false when it can't be.
    virtual bool attach() = 0;
    // A fresh reading; nullopt when the card can't be read.
    virtual std::optional<WirelessInfo> info() = 0;
    // Switches the card on or off; false when the switch was refused or failed.
    virtual bool setPower(bool on) = 0;
};

}  // namespace vardle
