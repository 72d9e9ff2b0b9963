// What the desktop knows of a process as an application.
#pragma once

#include <optional>
#include <string>

namespace vardle {

struct ProcessBundle {
    // The bundle identifier; empty when the process has none.
    std::string identifier;
    // Where the process's bundle lies; nullopt when that can't be told.
    std::optional<std::string> path;
    // The bundle is an application: on the first platform a folder "X.app", on Linux an
    // installed desktop entry.
    bool application = false;
};

}  // namespace vardle
