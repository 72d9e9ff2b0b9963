// Processes: the process-status tool's output, read without blocking, and what is known about
// a process by its identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vardle {

class Processes {
  public:
    virtual ~Processes() = default;
    // Starts the process-status tool listing every process sorted by the letter ("r": recent
    // processor use, "m": resident memory), with the columns processor percentage, process
    // identifier, resident kilobytes and command name under a header line. done receives
    // everything the tool wrote once its output has been read to the end, on the main loop.
    // Returns a request id, or 0 when the tool could not be started (done never runs then).
    virtual uint64_t startProcessList(char sortLetter, std::function<void(std::string)> done) = 0;
    // Stops a request in flight: its done never runs. Unknown or finished ids are ignored.
    virtual void cancel(uint64_t request) = 0;
    // The identifier of the process that runs the plug-in.
    virtual int64_t ownPid() = 0;
    // The application name of a process that is a desktop application; nullopt otherwise.
    virtual std::optional<std::string> applicationName(int64_t pid) = 0;
    // The full command line of a process, its arguments joined by blanks; nullopt for a
    // process that doesn't exist or has none (a kernel thread).
    virtual std::optional<std::string> commandLine(int64_t pid) = 0;
};

}  // namespace vardle
