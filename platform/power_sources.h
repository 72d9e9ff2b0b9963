// The system's list of power sources: for each, the times to empty and to full and its name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardle {

struct PowerSourceDescription {
    // Minutes; -1 while the system is still working the time out.
    int64_t timeToEmpty = -1;
    int64_t timeToFullCharge = -1;
    std::string name;
};

// One source of the list: nullopt when the source has no description.
using PowerSource = std::optional<PowerSourceDescription>;

class PowerSources {
  public:
    virtual ~PowerSources() = default;
    // The sources in the system's order; empty when there are none, nullopt when the list
    // can't be read now.
    virtual std::optional<std::vector<PowerSource>> powerSources() = 0;
};

}  // namespace vardle
