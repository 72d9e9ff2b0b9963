// The desktop's workspace: application folders started, files opened with their application;
// applications are the installed desktop entries, their icons from the icon theme.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/linux/desktop_entries.h"
#include "platform/linux/icon_theme.h"
#include "platform/workspace.h"

namespace vardle::linux_source {

class DesktopWorkspace : public Workspace {
  public:
    DesktopWorkspace(EventSink& events, DesktopEntries& entries, IconTheme& icons)
        : events_(events), entries_(entries), icons_(icons) {}
    bool openFile(const std::string& path) override;
    bool openFileWithApplication(const std::string& path, const std::string& app) override;
    std::optional<std::string> fullPathForApplication(const std::string& name) override;
    bool launchApplication(const std::string& name) override;
    std::optional<Icon> iconForFile(const std::string& path) override;
    std::optional<ProcessBundle> processBundle(int64_t pid) override;

    // Icons are looked up at this size and drawn to what the caller asks.
    static constexpr int kIconSize = 128;

  private:
    EventSink& events_;
    DesktopEntries& entries_;
    IconTheme& icons_;
};

}  // namespace vardle::linux_source
