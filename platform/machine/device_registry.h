// The device registry of a described machine.
#pragma once

#include "platform/device_registry.h"
#include "platform/machine/described_machine.h"

namespace vardle {

inline std::optional<RegistryValue> registryValue(const Json& j) {
    if (j.isBool()) return RegistryValue(j.asBool());
    if (j.isInteger()) return RegistryValue(j.asInt());
    if (j.isNumber()) return RegistryValue(j.asDouble());
    if (j.isString()) return RegistryValue(j.asString());
    if (const Json* hex = j.find("data"); hex && hex->isString()) {
        RegistryData data;
        const std::string& h = hex->asString();
        auto nibble = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        for (size_t i = 0; i + 1 < h.size(); i += 2) {
            int hi = nibble(h[i]), lo = nibble(h[i + 1]);
            if (hi < 0 || lo < 0) break;
            data.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        return RegistryValue(std::move(data));
    }
    return std::nullopt;
}

// "registry": {"IOHIDSystem": [{"HIDIdleTime": 216000000000}]}: services by class, each an
// object of properties (an integer, a decimal, a text, a boolean, or {"data": "hex bytes"});
// a service given as null has properties that can't be read.
class MachineDeviceRegistry : public DeviceRegistry {
  public:
    explicit MachineDeviceRegistry(DescribedMachine& m) : m_(m) {}
    std::vector<RegistryEntry> matchingServices(const std::string& className) override {
        std::vector<RegistryEntry> entries;
        const Json* services = m_.description()["registry"].find(className);
        if (!services) return entries;
        for (auto& service : services->asArray()) {
            RegistryEntry e{className, std::nullopt};
            if (service.isObject()) {
                e.properties.emplace();
                for (auto& [key, value] : service.asObject())
                    if (auto v = registryValue(value)) (*e.properties)[key] = *v;
            }
            entries.push_back(std::move(e));
        }
        return entries;
    }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
