// The disk-image tool: its answer to "info -plist", the attached disk images as a property
// list with the mount points of their volumes.
#pragma once

#include <optional>
#include <string>

namespace vardle {

class DiskImageTool {
  public:
    virtual ~DiskImageTool() = default;
    // Everything the tool wrote to its standard output; nullopt when it could not be started.
    // The answer is a property list whose top-level dictionary holds "images", an array of
    // dictionaries each with "system-entities", an array of dictionaries, some with the
    // string "mount-point".
    virtual std::optional<std::string> info() = 0;
};

}  // namespace vardle
