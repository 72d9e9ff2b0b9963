// The device registry of a described machine.
#pragma once

#include "platform/device_registry.h"
#include "platform/machine/described_machine.h"
#include "platform/machine/hex_bytes.h"

namespace vardle {

inline std::optional<RegistryValue> registryValue(const Json& j) {
    if (j.isBool()) return RegistryValue(j.asBool());
    if (j.isInteger()) return RegistryValue(j.asInt());
    if (j.isNumber()) return RegistryValue(j.asDouble());
    if (j.isString()) return RegistryValue(j.asString());
    if (const Json* hex = j.find("data"); hex && hex->isString()) {
        RegistryData data;
        for (char c : hexBytes(hex->asString())) data.bytes.push_back(static_cast<uint8_t>(c));
        return RegistryValue(std::move(data));
    }
    if (j.isArray()) {
        auto items = std::make_shared<std::vector<RegistryValue>>();
        for (auto& item : j.asArray())
            if (auto v = registryValue(item)) items->push_back(std::move(*v));
        return RegistryValue(RegistryList{std::move(items)});
    }
    if (j.isObject()) {
        auto values = std::make_shared<RegistryProperties>();
        for (auto& [key, value] : j.asObject())
            if (auto v = registryValue(value)) (*values)[key] = std::move(*v);
        return RegistryValue(RegistryDictionary{std::move(values)});
    }
    return std::nullopt;
}

// "registry": {"IOHIDSystem": [{"HIDIdleTime": 216000000000}]}: services by class, each an
// object of properties (an integer, a decimal, a text, a boolean, {"data": "hex bytes"}, a
// list, or an object for a dictionary); a service given as null has properties that can't be
// read. The member "parent" of a service is not a property: it describes the service's
// parent the same way. A class given as "refused" stands for a registry that can't be
// queried for it.
class MachineDeviceRegistry : public DeviceRegistry {
  public:
    explicit MachineDeviceRegistry(DescribedMachine& m) : m_(m) {}
    std::vector<RegistryEntry> matchingServices(const std::string& className) override {
        return lookup(className).value_or(std::vector<RegistryEntry>{});
    }
    RegistryLookup lookup(const std::string& className) override {
        std::vector<RegistryEntry> entries;
        const Json* services = m_.description()["registry"].find(className);
        if (!services || services->isNull()) return entries;
        if (!services->isArray()) return std::nullopt;
        for (auto& service : services->asArray()) entries.push_back(entry(className, service));
        return entries;
    }

  private:
    static RegistryEntry entry(const std::string& name, const Json& service) {
        RegistryEntry e{name, std::nullopt, nullptr};
        if (!service.isObject()) return e;
        e.properties.emplace();
        for (auto& [key, value] : service.asObject()) {
            if (key == "parent") {
                e.parent = std::make_shared<RegistryEntry>(entry("", value));
                continue;
            }
            if (auto v = registryValue(value)) (*e.properties)[key] = *v;
        }
        return e;
    }

    DescribedMachine& m_;
};

}  // namespace vardle
