// Diagnostic lines, and the process's standard output.
#pragma once

#include <string>

namespace vardle {

class SystemLog {
  public:
    virtual ~SystemLog() = default;
    virtual void log(const std::string& line) = 0;
};

class StandardOutput {
  public:
    virtual ~StandardOutput() = default;
    // One line; the line break is added.
    virtual void puts(const std::string& line) = 0;
};

}  // namespace vardle
