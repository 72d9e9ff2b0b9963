// The device registry of the real machine, built from one provider per class name: a new
// class is a new provider, registered where the machine is put together.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/device_registry.h"

namespace vardle::linux_source {

class RegistryProvider {
  public:
    virtual ~RegistryProvider() = default;
    // The entries of the provider's class, in the order the system lists them.
    virtual std::vector<RegistryEntry> matchingServices() = 0;
    // The same; nullopt when the provider's source can't be queried now (it failed or did
    // not answer in time). A provider whose source always answers keeps this default.
    virtual RegistryLookup lookup() { return matchingServices(); }
};

class ProviderRegistry : public DeviceRegistry {
  public:
    // Several providers may serve one class; their entries follow in the order they were added.
    void add(std::string className, RegistryProvider& provider) {
        providers_.emplace_back(std::move(className), &provider);
    }
    std::vector<RegistryEntry> matchingServices(const std::string& className) override {
        return lookup(className).value_or(std::vector<RegistryEntry>{});
    }
    // nullopt when any provider of the class can't be queried.
    RegistryLookup lookup(const std::string& className) override {
        std::vector<RegistryEntry> entries;
        for (auto& [name, provider] : providers_) {
            if (name != className) continue;
            auto more = provider->lookup();
            if (!more) return std::nullopt;
            if (entries.empty()) {
                entries = std::move(*more);
                continue;
            }
            entries.insert(entries.end(), std::make_move_iterator(more->begin()),
                           std::make_move_iterator(more->end()));
        }
        return entries;
    }

  private:
    std::vector<std::pair<std::string, RegistryProvider*>> providers_;
};

}  // namespace vardle::linux_source
