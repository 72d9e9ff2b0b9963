// The desktop's workspace: application folders started, files opened with their application.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/workspace.h"

namespace vardle::linux_source {

class DesktopWorkspace : public Workspace {
  public:
    explicit DesktopWorkspace(EventSink& events) : events_(events) {}
    bool openFile(const std::string& path) override;

  private:
    EventSink& events_;
};

}  // namespace vardle::linux_source
