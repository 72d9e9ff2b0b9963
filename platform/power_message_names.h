// The names the host uses for power messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/power_events.h"

namespace vardle {

// "can-sleep", "will-sleep", "will-not-sleep", "will-power-on", "powered-on", or a number.
inline std::optional<uint32_t> powerMessageFromName(const std::string& name) {
    if (name == "can-sleep") return static_cast<uint32_t>(PowerMessage::CanSystemSleep);
    if (name == "will-sleep") return static_cast<uint32_t>(PowerMessage::SystemWillSleep);
    if (name == "will-not-sleep") return static_cast<uint32_t>(PowerMessage::SystemWillNotSleep);
    if (name == "will-power-on") return static_cast<uint32_t>(PowerMessage::SystemWillPowerOn);
    if (name == "powered-on") return static_cast<uint32_t>(PowerMessage::SystemHasPoweredOn);
    // The largest 32-bit value, 4294967295, has ten digits, so longer texts are refused, leading
    // zeros included. Ten digits also can't overflow the 64-bit sum below.
    if (name.empty() || name.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (char c : name) {
        // Signs, blanks and hex prefixes are refused too; only plain decimal digits pass.
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can still be too many: 4294967296 ends here instead of wrapping to 0.
    if (v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<uint32_t>(v);
}

}  // namespace vardle
