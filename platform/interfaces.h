// Network interfaces and addresses: the system's interface list as link records, with their
// byte counters, and the host's own addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardle {

// One record of the system's interface list. Every interface contributes one Link record,
// which may be followed by Address records of the same interface; anything else the system
// put into the list is an Unexpected record.
struct LinkRecord {
    enum class Kind { Link, Address, Unexpected };
    Kind kind = Kind::Link;
    bool up = false;
    // The record carries the interface's link-level name (false: it names no link).
    bool linkLevel = true;
    std::string name;
    // The system's byte counters since they started (64 bits wide on Linux).
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
};

class NetworkInterfaces {
  public:
    virtual ~NetworkInterfaces() = default;
    // The name of the loopback interface on this system ("lo" on Linux).
    virtual std::string loopbackName() = 0;
    // The interface list in the system's order; nullopt when it can't be read.
    virtual std::optional<std::vector<LinkRecord>> linkRecords() = 0;
    // The host's addresses as text, in the order the system gives them (IPv4 and IPv6
    // mixed); empty when they can't be read.
    virtual std::vector<std::string> hostAddresses() = 0;
};

}  // namespace vardle
