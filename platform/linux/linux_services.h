// The Linux services, one class a service.
#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <string>

#include "platform/linux/proc_parsers.h"
#include "platform/platform.h"

namespace vardle::linux_source {

class ProcHostStatistics : public HostStatistics {
  public:
    explicit ProcHostStatistics(std::string procRoot) : proc_(std::move(procRoot)) {}
    std::optional<VmStatistics> vmStatistics() override;
    std::optional<std::vector<ProcessorTicks>> processorLoad() override;
    std::optional<double> loadAverage() override;

  private:
    // Root folder without a trailing slash; the file names are appended as "/stat" and the like.
    std::string proc_;
};

// The kernel's swap areas as "swapfile0", "swapfile1", ... in /proc/swaps order.
class ProcSwapFiles : public SwapFiles {
  public:
    explicit ProcSwapFiles(std::string procRoot) : proc_(std::move(procRoot)) {}
    std::vector<std::string> list() override;
    // The size of an entry of the last listing.
    std::optional<int64_t> sizeOf(const std::string& relativePath) override;

  private:
    std::string proc_;
    // Filled by list() and read by sizeOf(), so sizeOf() finds nothing before the first list().
    std::vector<SwapArea> listed_;
};

// One-shot timers on GLib's default main loop. Callbacks run on the thread that runs the loop, and
// destroying the clock drops the timers still waiting.
class GLibClock : public Clock {
  public:
    ~GLibClock() override;
    double now() override;
    uint64_t addTimer(double seconds, std::function<void()> fn) override;
    void cancelTimer(uint64_t id) override;

  private:
    // What GLib carries for one timer. The event source owns it and deletes it when the source is
    // removed, after firing or on a cancel.
    struct Pending {
        GLibClock* clock;
        uint64_t id;
        std::function<void()> fn;
    };
    static gboolean fire(gpointer data);
    // Timers still waiting, from the id given to callers to GLib's source id.
    std::map<uint64_t, guint> sources_;
    // Ids count up from 1 and are not reused after a timer fires.
    uint64_t next_ = 1;
};

class DesktopWorkspace : public Workspace {
  public:
    explicit DesktopWorkspace(EventSink& events) : events_(events) {}
    bool openFile(const std::string& path) override;

  private:
    // Not owned; the sink must outlive this object.
    EventSink& events_;
};

class LoadedBundles : public Bundles {
  public:
    // Knows a single bundle: another identifier, or an empty path, finds nothing.
    LoadedBundles(std::string path, std::string identifier, EventSink& events)
        : path_(std::move(path)), identifier_(std::move(identifier)), events_(events) {}
    std::optional<std::string> bundlePathForIdentifier(const std::string& identifier) override;
    std::string coreBundlePath() override { return path_; }
    std::string privateFrameworksPath(const std::string& bundlePath) override;
    // The library is unloaded when the returned Module is destroyed, so the caller keeps it while
    // using its symbols. Null when the library is missing or fails to load.
    std::unique_ptr<Module> loadFramework(const std::string& path) override;

  private:
    std::string path_;
    std::string identifier_;
    EventSink& events_;
};

class SyslogSystemLog : public SystemLog {
  public:
    // Sets the log name for the whole process, not for this object alone.
    explicit SyslogSystemLog(EventSink& events);
    void log(const std::string& line) override;

  private:
    EventSink& events_;
};

class EventStandardOutput : public StandardOutput {
  public:
    explicit EventStandardOutput(EventSink& events) : events_(events) {}
    // Goes to the event sink and not to the process's own standard output.
    void puts(const std::string& line) override;

  private:
    EventSink& events_;
};

}  // namespace vardle::linux_source
