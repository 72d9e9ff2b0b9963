// The swap files of a described machine.
#pragma once

#include "platform/machine/described_machine.h"
#include "platform/swap_files.h"

namespace vardle {

// "swap": {"files": {"swapfile0": 67108864, "sleepimage": 1024, "swapfile1": null}}: a size
// of null is an entry whose attributes can't be read.
class MachineSwapFiles : public SwapFiles {
  public:
    explicit MachineSwapFiles(DescribedMachine& m) : m_(m) {}
    // Without "files" (or with "files": null) the folder can't be read.
    std::optional<std::vector<std::string>> list() override {
        const Json& files = m_.description().at({"swap", "files"});
        if (!files.isObject()) return std::nullopt;
        std::vector<std::string> names;
        for (auto& [name, size] : m_.description().at({"swap", "files"}).asObject())
            names.push_back(name);
        return names;
    }
    std::optional<int64_t> sizeOf(const std::string& relativePath) override {
        const Json* size = m_.description().at({"swap", "files"}).find(relativePath);
        if (!size || !size->isNumber()) return std::nullopt;
        return size->asInt();
    }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
