// The desktop's workspace: applications by name, launching them, opening files, icons, and
// what is known of a process as an application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/images.h"
#include "platform/process_bundle.h"

namespace vardle {

class Workspace {
  public:
    virtual ~Workspace() = default;
    // Opens a file with its default application; an application folder ("X.app") is started.
    virtual bool openFile(const std::string& path) = 0;
    // Opens a file with the application of this name; false when there is none, it doesn't
    // open such files, or it didn't start.
    virtual bool openFileWithApplication(const std::string& path, const std::string& app) = 0;
    // The full path of the application the desktop knows by this name; nullopt when none.
    virtual std::optional<std::string> fullPathForApplication(const std::string& name) = 0;
    // Launches the application of this name; true when it started.
    virtual bool launchApplication(const std::string& name) = 0;
    // The icon of a file or an application (by its full path); nullopt when it has none.
    virtual std::optional<Icon> iconForFile(const std::string& path) = 0;
    // nullopt when there is no such process.
    virtual std::optional<ProcessBundle> processBundle(int64_t pid) = 0;
};

}  // namespace vardle
