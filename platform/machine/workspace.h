// The workspace of a described machine: which paths open, the installed applications and
// what is known of its processes.
#pragma once

#include "platform/machine/described_machine.h"
#include "platform/workspace.h"

namespace vardle {

// "workspace": {
//   "applications": ["/home/x/Olvarin.app"],            paths that open
//   "installed": {"Browser": {"path": "/Applications/Browser.app", "icon": "browser",
//                            "launches": true, "opens_files": false}},
//   "icons": {"/home/x/file.txt": "text-icon"},          icons of other files
//   "processes": {"301": {"identifier": "org.example.Browser",
//                         "path": "/Applications/Browser.app", "application": true}}}
// An installed application launches unless "launches" is false, opens files only with
// "opens_files", and shows "generic-application" without an icon of its own. A process that
// is not listed does not exist; "application" defaults to a path ending in ".app".
class MachineWorkspace : public Workspace {
  public:
    explicit MachineWorkspace(DescribedMachine& m) : m_(m) {}
    bool openFile(const std::string& path) override;
    bool openFileWithApplication(const std::string& path, const std::string& app) override;
    std::optional<std::string> fullPathForApplication(const std::string& name) override;
    bool launchApplication(const std::string& name) override;
    std::optional<Icon> iconForFile(const std::string& path) override;
    std::optional<ProcessBundle> processBundle(int64_t pid) override;

  private:
    const Json* installed(const std::string& name) const;
    DescribedMachine& m_;
};

}  // namespace vardle
