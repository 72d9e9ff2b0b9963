// The device registry: services found by class name, each with a dictionary of properties.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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

struct RegistryDictionary;
struct RegistryList;
using RegistryValue = std::variant<bool, int64_t, double, std::string, RegistryData,
                                   RegistryDictionary, RegistryList>;
using RegistryProperties = std::map<std::string, RegistryValue>;

// A property holding a dictionary of further properties.
struct RegistryDictionary {
    std::shared_ptr<const RegistryProperties> values;
    bool operator==(const RegistryDictionary& o) const;
};

// A property holding a list of values.
struct RegistryList {
    std::shared_ptr<const std::vector<RegistryValue>> items;
    bool operator==(const RegistryList& o) const;
};

inline bool RegistryDictionary::operator==(const RegistryDictionary& o) const {
    return values == o.values || (values && o.values && *values == *o.values);
}
inline bool RegistryList::operator==(const RegistryList& o) const {
    return items == o.items || (items && o.items && *items == *o.items);
}

struct RegistryEntry {
    std::string name;
    // nullopt when the entry's properties can't be read.
    std::optional<RegistryProperties> properties;
    // The entry's parent in the service plane; null when it has none.
    std::shared_ptr<const RegistryEntry> parent;
};

// The entries a lookup found; nullopt when the registry can't be queried now.
using RegistryLookup = std::optional<std::vector<RegistryEntry>>;

class DeviceRegistry {
  public:
    virtual ~DeviceRegistry() = default;
    // The services of this class, in registry order; empty when there are none.
    virtual std::vector<RegistryEntry> matchingServices(const std::string& className) = 0;
    // The same, telling a registry that can't be queried now (a source that failed or did
    // not answer in time: nullopt) from one without such services (an empty list).
    virtual RegistryLookup lookup(const std::string& className) {
        return matchingServices(className);
    }
    // The services named by any of the names. The services looked up by name are named
    // after their class, so this is the lookup of each name in turn; nullopt when any of
    // them can't be queried.
    virtual RegistryLookup lookupNamed(const std::vector<std::string>& names) {
        std::vector<RegistryEntry> all;
        for (auto& name : names) {
            auto found = lookup(name);
            if (!found) return std::nullopt;
            for (auto& e : *found) all.push_back(std::move(e));
        }
        return all;
    }
};

}  // namespace vardle
