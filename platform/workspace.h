// The desktop's workspace: opening files and applications.
#pragma once

#include <string>

namespace vardle {

class Workspace {
  public:
    virtual ~Workspace() = default;
    // Opens a file with its default application; an application folder ("X.app") is started.
    virtual bool openFile(const std::string& path) = 0;
};

}  // namespace vardle
