// The described machine's network interfaces and addresses.
#pragma once

#include "platform/interfaces.h"
#include "platform/machine/described_machine.h"

namespace vardle {

// "network": {"loopback": "lo", "links": [{"name": "eth0", "up": true, "in": 1024,
// "out": "18446744073709551615"}, {"kind": "address"}, {"kind": "other"}],
// "addresses": ["fe80::1", "192.168.1.20"]}: the records in the system's order; a counter is
// a number or a decimal text (for the full 64 bits); "links": null (or left out) is a list
// that can't be read. A link is up unless "up" is false, and carries a link-level name
// unless "linkLevel" is false.
class MachineInterfaces : public NetworkInterfaces {
  public:
    explicit MachineInterfaces(DescribedMachine& m) : m_(m) {}
    std::string loopbackName() override;
    std::optional<std::vector<LinkRecord>> linkRecords() override;
    std::vector<std::string> hostAddresses() override;

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
