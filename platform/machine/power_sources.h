// The power-source list of a described machine.
#pragma once

#include "platform/machine/described_machine.h"
#include "platform/power_sources.h"

namespace vardle {

// "power_sources": [{"Name": "InternalBattery-0", "Time to Empty": 150,
// "Time to Full Charge": 0}, null]: the sources in order, null for one without a
// description; a missing time reads -1 and a missing name "". Without the key there are no
// sources; "refused" stands for a list that can't be read.
class MachinePowerSources : public PowerSources {
  public:
    explicit MachinePowerSources(DescribedMachine& m) : m_(m) {}
    std::optional<std::vector<PowerSource>> powerSources() override;

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
