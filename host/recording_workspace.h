// The real machine's workspace where no user is there to answer what it would open (call,
// repl, metrics): every opening of an application (the installer the core opens at every
// load, a launch, a file opened in its application) is recorded as an event and not started.
// What the workspace only reads (applications, icons, processes) is the real one's.
#pragma once

#include "platform/events.h"
#include "platform/workspace.h"

namespace vardle {

class RecordingWorkspace : public Workspace {
  public:
    RecordingWorkspace(Workspace& real, EventSink& events) : real_(real), events_(events) {}

    // Each answers false: nothing was started.
    bool openFile(const std::string& path) override;
    bool openFileWithApplication(const std::string& path, const std::string& app) override;
    bool launchApplication(const std::string& name) override;

    std::optional<std::string> fullPathForApplication(const std::string& name) override {
        return real_.fullPathForApplication(name);
    }
    std::optional<Icon> iconForFile(const std::string& path) override {
        return real_.iconForFile(path);
    }
    std::optional<ProcessBundle> processBundle(int64_t pid) override {
        return real_.processBundle(pid);
    }

  private:
    Workspace& real_;
    EventSink& events_;
};

}  // namespace vardle
