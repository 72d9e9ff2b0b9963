// Reading a registry entry's properties as the system does: a missing number reads as 0, a
// missing boolean as false.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/device_registry.h"

namespace vardle {

inline const RegistryValue* registryProperty(const RegistryProperties& p, const std::string& key) {
    auto it = p.find(key);
    return it == p.end() ? nullptr : &it->second;
}

// A number of either kind (a boolean counts as 0 or 1, as a number object would read);
// nullopt when missing or not a number.
inline std::optional<double> registryNumber(const RegistryProperties& p, const std::string& key) {
    const RegistryValue* v = registryProperty(p, key);
    if (!v) return std::nullopt;
    if (auto* i = std::get_if<int64_t>(v)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(v)) return *d;
    if (auto* b = std::get_if<bool>(v)) return *b ? 1.0 : 0.0;
    return std::nullopt;
}

// The integer value: a decimal truncated toward zero, out-of-range or non-finite decimals
// read as 0; 0 when missing.
inline int64_t registryInteger(const RegistryProperties& p, const std::string& key) {
    const RegistryValue* v = registryProperty(p, key);
    if (!v) return 0;
    if (auto* i = std::get_if<int64_t>(v)) return *i;
    if (auto d = registryNumber(p, key)) {
        if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return static_cast<int64_t>(*d);
    }
    return 0;
}

// Taken as an unsigned 32-bit integer: the low 32 bits of the integer value.
inline uint32_t registryUInt32(const RegistryProperties& p, const std::string& key) {
    return static_cast<uint32_t>(static_cast<uint64_t>(registryInteger(p, key)));
}

inline bool registryBool(const RegistryProperties& p, const std::string& key) {
    const RegistryValue* v = registryProperty(p, key);
    if (!v) return false;
    if (auto* b = std::get_if<bool>(v)) return *b;
    if (auto n = registryNumber(p, key)) return *n != 0;
    return false;
}

// A dictionary property; nullptr when missing or of another kind.
inline const RegistryProperties* registryDictionary(const RegistryProperties& p,
                                                    const std::string& key) {
    const RegistryValue* v = registryProperty(p, key);
    if (!v) return nullptr;
    auto* d = std::get_if<RegistryDictionary>(v);
    return d && d->values ? d->values.get() : nullptr;
}

// A list property; nullptr when missing or of another kind.
inline const std::vector<RegistryValue>* registryList(const RegistryProperties& p,
                                                      const std::string& key) {
    const RegistryValue* v = registryProperty(p, key);
    if (!v) return nullptr;
    auto* l = std::get_if<RegistryList>(v);
    return l && l->items ? l->items.get() : nullptr;
}

}  // namespace vardle
