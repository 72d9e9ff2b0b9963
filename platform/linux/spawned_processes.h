// Processes on the real machine: the process-status stand-in started without a shell, its
// output collected on the main loop; application names from the installed desktop entries.
#pragma once

#include <gio/gio.h>

#include <map>
#include <string>

#include "platform/events.h"
#include "platform/processes.h"

namespace vardle::linux_source {

class SpawnedProcesses : public Processes {
  public:
    // The most tools running at once. The host process holds one real machine, so this is
    // the cap of the process: a request past it starts nothing and answers 0, as a tool that
    // could not start. A tool runs about half a second, so a page asking at its refresh rate
    // stays far below it.
    static constexpr size_t kMaxInFlight = 8;

    // toolPath: the process-status stand-in (vardle-ps), found by path, never through a
    // shell or the search path.
    SpawnedProcesses(std::string toolPath, EventSink& events)
        : tool_(std::move(toolPath)), events_(events) {}
    // Requests in flight are cancelled.
    ~SpawnedProcesses() override;

    uint64_t startProcessList(char sortLetter, std::function<void(std::string)> done) override;
    size_t inFlight() const { return inFlight_.size(); }
    void cancel(uint64_t request) override;
    int64_t ownPid() override;
    std::optional<std::string> applicationName(int64_t pid) override;

    struct Request;

  private:
    static void finished(GObject* source, GAsyncResult* result, gpointer data);
    std::string tool_;
    EventSink& events_;
    std::map<uint64_t, Request*> inFlight_;
    uint64_t next_ = 1;
};

}  // namespace vardle::linux_source
