// Processes on the real machine: the process-status stand-in started without a shell (by
// posix_spawn), its output collected on the main loop; application names from the installed desktop
// entries.
#pragma once

#include <gio/gio.h>

#include <map>
#include <string>
#include <unordered_map>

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
    // shell or the search path. procRoot: the tree the tool lists, handed to it as its
    // second argument when it is not the kernel's own, so that a machine read from a fixture
    // tree lists that tree's processes and not this machine's.
    SpawnedProcesses(std::string toolPath, EventSink& events, std::string procRoot = "/proc");
    // Requests in flight are cancelled.
    ~SpawnedProcesses() override;

    uint64_t startProcessList(char sortLetter, std::function<void(std::string)> done) override;
    size_t inFlight() const { return inFlight_.size(); }
    void cancel(uint64_t request) override;
    int64_t ownPid() override;
    // From a table of the installed desktop entries' programs, built at the first lookup and
    // built again after GIO says the installed entries changed (GAppInfoMonitor, delivered on
    // the main loop): one link read a process, no scan of the entries or the search path.
    std::optional<std::string> applicationName(int64_t pid) override;
    // /proc/PID/cmdline, at most kMaxCommandBytes of it.
    std::optional<std::string> commandLine(int64_t pid) override;
    static constexpr size_t kMaxCommandBytes = 4096;

    struct Request;

  private:
    static gboolean readable(gint fd, GIOCondition condition, gpointer data);
    void buildApplications();
    std::string tool_;
    std::string procRoot_;
    EventSink& events_;
    std::map<uint64_t, Request*> inFlight_;
    uint64_t next_ = 1;
    // The resolved program of each installed entry and the entry's name; the first entry of
    // a program is the one that names it.
    std::unordered_map<std::string, std::string> applications_;
    bool applicationsStale_ = true;
    GAppInfoMonitor* monitor_ = nullptr;
    gulong monitorHandler_ = 0;
};

}  // namespace vardle::linux_source
