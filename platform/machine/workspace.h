// The workspace of a described machine: which paths open.
#pragma once

#include "platform/machine/described_machine.h"
#include "platform/workspace.h"

namespace vardle {

// "workspace": {"applications": ["/home/x/Olvarin.app"]}: paths that open.
class MachineWorkspace : public Workspace {
  public:
    explicit MachineWorkspace(DescribedMachine& m) : m_(m) {}
    bool openFile(const std::string& path) override {
        bool ok = false;
        for (auto& app : m_.description().at({"workspace", "applications"}).asArray())
            if (app.asString() == path) ok = true;
        m_.record("open", Json::Object{{"path", path}, {"opened", ok}});
        return ok;
    }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
