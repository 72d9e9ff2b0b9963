/*
 * Implements host statistics, swap files, timers, file opening, framework loading and logging on
 * top of /proc, GLib, the dynamic loader and syslog. The /proc readers fetch a file anew for each
 * measurement and leave its meaning to the parsers; a file that can't be read gives an empty
 * result. Timers and the reaping of started programs depend on a running GLib main loop. Opening,
 * loading and logging also report to the event sink.
 */
#include "platform/linux/linux_services.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <syslog.h>

#include "platform/linux/posix_files.h"
#include "platform/linux/proc_parsers.h"
#include "platform/linux/proc_stat.h"

namespace vardle::linux_source {

namespace {
// 1,048,576. Files in /proc don't state their real length in advance, so reads are given a ceiling
// instead.
constexpr size_t kProcFileLimit = 1 << 20;
}

std::optional<VmStatistics> ProcHostStatistics::vmStatistics() {
    auto text = PosixFiles::readLimited(proc_ + "/meminfo", kProcFileLimit);
    if (!text) return std::nullopt;
    return parseMeminfo(*text);
}

std::optional<std::vector<ProcessorTicks>> ProcHostStatistics::processorLoad() {
    auto text = PosixFiles::readLimited(proc_ + "/stat", kProcFileLimit);
    if (!text) return std::nullopt;
    auto stat = parseProcStat(*text);
    if (!stat) return std::nullopt;
    // The explicit move is needed: returning a member of a local would copy the vector.
    return std::move(stat->processors);
}

// /proc/loadavg rather than getloadavg(3), which reads the same file: the proc root stays a
// setting, so fixture trees work.
std::optional<double> ProcHostStatistics::loadAverage() {
    auto text = PosixFiles::readLimited(proc_ + "/loadavg", 4096);
    if (!text) return std::nullopt;
    return parseLoadAverage(*text);
}

std::vector<std::string> ProcSwapFiles::list() {
    auto text = PosixFiles::readLimited(proc_ + "/swaps", kProcFileLimit);
    // A failed read empties the listing, so names handed out earlier no longer find a size.
    listed_ = text ? parseSwaps(*text) : std::vector<SwapArea>{};
    std::vector<std::string> names;
    for (size_t i = 0; i < listed_.size(); ++i) names.push_back("swapfile" + std::to_string(i));
    return names;
}

std::optional<int64_t> ProcSwapFiles::sizeOf(const std::string& relativePath) {
    // Sizes come from the listing the names came from: one read of /proc/swaps a measurement,
    // and an area switched off in between can't shift the names onto other sizes.
    if (relativePath.rfind("swapfile", 0) != 0) return std::nullopt;
    // The prefix is 8 characters long: "swapfile1" leaves "1" and picks the second area. With two
    // areas listed, "swapfile2" is out of range and gives nullopt.
    auto index = parseUnsigned(std::string_view(relativePath).substr(8));
    if (!index || *index >= listed_.size()) return std::nullopt;
    return listed_[*index].bytes;
}

GLibClock::~GLibClock() {
    // Removing a source also runs its destroy function, which deletes the Pending. Without this, a
    // later timer would call into a clock that is gone.
    for (auto& [id, source] : sources_) g_source_remove(source);
}

double GLibClock::now() {
    return static_cast<double>(g_get_real_time()) / 1e6;
}

gboolean GLibClock::fire(gpointer data) {
    auto* p = static_cast<Pending*>(data);
    // The entry goes before the callback runs, so a callback that cancels its own id finds nothing
    // to remove. GLib deletes p after the return.
    p->clock->sources_.erase(p->id);
    p->fn();
    return G_SOURCE_REMOVE;
}

uint64_t GLibClock::addTimer(double seconds, std::function<void()> fn) {
    uint64_t id = next_++;
    auto* p = new Pending{this, id, std::move(fn)};
    // Held at 4,000,000,000 ms so that the value fits a guint; fractions of a millisecond are cut
    // off.
    guint ms = seconds <= 0 ? 0 : seconds > 4e6 ? 4000000000u : static_cast<guint>(seconds * 1000);
    guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &GLibClock::fire, p,
                                      [](gpointer data) { delete static_cast<Pending*>(data); });
    sources_[id] = source;
    return id;
}

void GLibClock::cancelTimer(uint64_t id) {
    auto it = sources_.find(id);
    // An id that has fired, was cancelled or never existed is ignored.
    if (it == sources_.end()) return;
    g_source_remove(it->second);
    sources_.erase(it);
}

namespace {

void reapChild(GPid pid, gint, gpointer) {
    // GLib's child watch has already collected the exit status by the time this is called.
    g_spawn_close_pid(pid);
}

// An application folder "Name.app" holds its program as "Name" (or "bin/Name").
std::string applicationProgram(const std::string& app) {
    std::string name = lastPathComponent(app);
    // Cuts the four characters of ".app", so the caller must have checked the ending:
    // "/opt/Clock.app" leaves "Clock".
    name = name.substr(0, name.size() - 4);
    // Folders usually carry the execute bit as well, hence the second test.
    for (auto candidate : {joinPath(app, name), joinPath(app, "bin/" + name)})
        if (g_file_test(candidate.c_str(), G_FILE_TEST_IS_EXECUTABLE) &&
            !g_file_test(candidate.c_str(), G_FILE_TEST_IS_DIR))
            return candidate;
    return "";
}

}  // namespace

bool DesktopWorkspace::openFile(const std::string& path) {
    bool ok = false;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".app") == 0) {
        // An application folder is started, never shown in a file manager.
        std::string program = applicationProgram(path);
        if (!program.empty()) {
            gchar* argv[] = {const_cast<gchar*>(program.c_str()), nullptr};
            GPid pid = 0;
            // The child watch below requires DO_NOT_REAP_CHILD; it then collects the program when
            // it ends, so no zombie stays behind. ok tells that the program started, not how it
            // ended.
            ok = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                               &pid, nullptr);
            if (ok) g_child_watch_add(pid, reapChild, nullptr);
        }
    } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        // Null for a relative path, which then counts as not opened.
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (uri) {
            ok = g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
            g_free(uri);
        }
    }
    // Sent for failures too, including a path that doesn't exist.
    events_.event("open", Json::Object{{"path", path}, {"opened", ok}});
    return ok;
}

std::optional<std::string> LoadedBundles::bundlePathForIdentifier(const std::string& identifier) {
    if (identifier != identifier_ || path_.empty()) return std::nullopt;
    return path_;
}

std::string LoadedBundles::privateFrameworksPath(const std::string& bundlePath) {
    return joinPath(bundlePath, "Contents/Frameworks");
}

namespace {

class SharedObject : public Module {
  public:
    explicit SharedObject(void* handle) : handle_(handle) {}
    // Pointers got from symbol() must not be used after this.
    ~SharedObject() override { dlclose(handle_); }
    void* symbol(const std::string& name) override { return dlsym(handle_, name.c_str()); }

  private:
    void* handle_;
};

}  // namespace

std::unique_ptr<Module> LoadedBundles::loadFramework(const std::string& path) {
    // "Name.framework" holds its code as "libName.so".
    std::string name = lastPathComponent(path);
    auto dot = name.rfind(".framework");
    if (dot != std::string::npos) name.resize(dot);
    std::string library = joinPath(path, "lib" + name + ".so");
    void* handle = nullptr;
    // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not at
    // its first call. RTLD_LOCAL keeps its symbols from libraries loaded later.
    if (g_file_test(library.c_str(), G_FILE_TEST_IS_REGULAR))
        handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    events_.event("load-framework", Json::Object{{"path", path}, {"loaded", handle != nullptr}});
    if (!handle) return nullptr;
    return std::make_unique<SharedObject>(handle);
}

SyslogSystemLog::SyslogSystemLog(EventSink& events) : events_(events) {
    // syslog may keep this pointer instead of a copy; a literal lasts as long as the process.
    openlog("vardleCore", LOG_PID, LOG_USER);
}

void SyslogSystemLog::log(const std::string& line) {
    // The line goes in as an argument, so a "%" in it is logged as plain text.
    syslog(LOG_NOTICE, "%s", line.c_str());
    events_.event("log", Json::Object{{"text", line}});
}

void EventStandardOutput::puts(const std::string& line) {
    events_.event("stdout", Json::Object{{"text", line}});
}

}  // namespace vardle::linux_source
