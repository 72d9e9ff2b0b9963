// The device registry: services found by class name, each with a dictionary of properties.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vardle {

// A property holding raw bytes, as opposed to a number or a text.
struct RegistryData {
    std::vector<uint8_t> bytes;
    bool operator==(const RegistryData&) const = default;
};

using RegistryValue = std::variant<bool, int64_t, double, std::string, RegistryData>;
using RegistryProperties = std::map<std::string, RegistryValue>;

struct RegistryEntry {
    std::string name;
    // nullopt when the entry's properties can't be read.
    std::optional<RegistryProperties> properties;
};

class DeviceRegistry {
  public:
    virtual ~DeviceRegistry() = default;
    // The services of this class, in registry order; empty when there are none.
    virtual std::vector<RegistryEntry> matchingServices(const std::string& className) = 0;
};

}  // namespace vardle
