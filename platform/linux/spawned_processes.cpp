#include "platform/linux/spawned_processes.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/linux/process_identity.h"

extern char** environ;

namespace vardle::linux_source {

// One tool in flight: its pid, the reading end of its output pipe watched on the main loop,
// and what it has written so far. Freed when the output has been read to its end or the
// request is cancelled, whichever comes first; the pipe's watch goes with it, so no callback
// ever sees a freed request.
struct SpawnedProcesses::Request {
    SpawnedProcesses* owner = nullptr;
    uint64_t id = 0;
    pid_t pid = 0;
    int fd = -1;
    guint source = 0;
    std::string output;
    std::function<void(std::string)> done;
};

namespace {

// Far more than the tool's 20 lines; what is past it is read and dropped.
constexpr size_t kOutputLimit = 1 << 20;

}  // namespace

gboolean SpawnedProcesses::readable(gint fd, GIOCondition, gpointer data) {
    auto* r = static_cast<Request*>(data);
    char buffer[16384];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            size_t room = kOutputLimit - std::min(kOutputLimit, r->output.size());
            r->output.append(buffer, std::min(room, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
        break;  // the end, or a failed read: what was read is delivered
    }
    ::close(fd);
    if (r->owner) r->owner->inFlight_.erase(r->id);
    std::function<void(std::string)> done = std::move(r->done);
    std::string text = std::move(r->output);
    delete r;
    // A read that failed still delivers what was read: the list is then empty, as for a
    // tool that printed nothing.
    if (done) done(std::move(text));
    return G_SOURCE_REMOVE;
}

SpawnedProcesses::SpawnedProcesses(std::string toolPath, EventSink& events, std::string procRoot)
    : tool_(std::move(toolPath)),
      procRoot_(std::move(procRoot)),
      events_(events),
      monitor_(g_app_info_monitor_get()) {
    monitorHandler_ =
        g_signal_connect(monitor_, "changed", G_CALLBACK(+[](GAppInfoMonitor*, gpointer self) {
                             static_cast<SpawnedProcesses*>(self)->applicationsStale_ = true;
                         }),
                         this);
}

SpawnedProcesses::~SpawnedProcesses() {
    while (!inFlight_.empty()) cancel(inFlight_.begin()->first);
    g_signal_handler_disconnect(monitor_, monitorHandler_);
    g_object_unref(monitor_);
}

uint64_t SpawnedProcesses::startProcessList(char sortLetter,
                                            std::function<void(std::string)> done) {
    // An argument vector: the letter is one argument of its own and no shell reads it.
    std::string letter(1, sortLetter);
    bool ownTree = procRoot_ != "/proc";
    Json::Array argvEvent{Json(tool_), Json(letter)};
    if (ownTree) argvEvent.push_back(Json(procRoot_));
    if (inFlight_.size() >= kMaxInFlight) {
        events_.event("spawn",
                      Json::Object{{"argv", argvEvent}, {"started", false}, {"busy", true}});
        return 0;
    }
    // posix_spawn rather than fork: the host's memory is not copied for a child that
    // replaces itself at once, which costs the host and the tool less than the tool's own
    // work. The child gets the pipe as its output, nothing as its error output, no other
    // descriptor of the host, and default signal handling.
    int pipeFds[2];
    pid_t pid = 0;
    bool started = ::pipe2(pipeFds, O_CLOEXEC) == 0;
    if (started) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        char* argv[] = {tool_.data(), letter.data(), ownTree ? procRoot_.data() : nullptr, nullptr};
        started = posix_spawn(&pid, tool_.c_str(), &actions, &attributes, argv, environ) == 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (!started) ::close(pipeFds[0]);
    }
    events_.event("spawn", Json::Object{{"argv", argvEvent}, {"started", started}});
    if (!started) return 0;
    // GLib reaps the tool whenever it ends, also after a cancel.
    g_child_watch_add(
        pid, [](GPid, gint, gpointer) {}, nullptr);
    ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    auto* r = new Request{this, next_++, pid, pipeFds[0], 0, {}, std::move(done)};
    r->source =
        g_unix_fd_add(r->fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), readable, r);
    inFlight_[r->id] = r;
    return r->id;
}

void SpawnedProcesses::cancel(uint64_t request) {
    auto it = inFlight_.find(request);
    if (it == inFlight_.end()) return;
    Request* r = it->second;
    inFlight_.erase(it);
    // Cancelled from outside: the completion never runs, and the tool is stopped.
    g_source_remove(r->source);
    ::close(r->fd);
    ::kill(r->pid, SIGKILL);
    delete r;
}

int64_t SpawnedProcesses::ownPid() {
    return getpid();
}

namespace {

std::string resolvedPath(const char* path) {
    if (!path) return "";
    char* real = realpath(path, nullptr);
    if (!real) return "";
    std::string s(real);
    free(real);
    return s;
}

}  // namespace

void SpawnedProcesses::buildApplications() {
    applications_.clear();
    // Listing the entries also asks GIO to tell the monitor of the next change.
    GList* apps = g_app_info_get_all();
    for (GList* l = apps; l; l = l->next) {
        if (!G_IS_DESKTOP_APP_INFO(l->data)) continue;
        GAppInfo* app = G_APP_INFO(l->data);
        const char* executable = g_app_info_get_executable(app);
        const char* name = g_app_info_get_name(app);
        if (!executable || !name) continue;
        gchar* found = g_find_program_in_path(executable);
        std::string program = resolvedPath(found);
        g_free(found);
        if (!program.empty()) applications_.emplace(std::move(program), name);
    }
    g_list_free_full(apps, g_object_unref);
    applicationsStale_ = false;
}

std::optional<std::string> SpawnedProcesses::applicationName(int64_t pid) {
    if (pid <= 0) return std::nullopt;
    // The kernel's link already names the program's file without links or dots; a program
    // deleted since it started reads "... (deleted)" and names no entry.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%lld/exe", static_cast<long long>(pid));
    char target[4096];
    ssize_t n = ::readlink(link, target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return std::nullopt;
    if (applicationsStale_) buildApplications();
    auto it = applications_.find(std::string(target, static_cast<size_t>(n)));
    if (it == applications_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> SpawnedProcesses::commandLine(int64_t pid) {
    if (pid <= 0) return std::nullopt;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/cmdline", static_cast<long long>(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes(kMaxCommandBytes, '\0');
    size_t have = 0;
    while (have < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(have);
    std::string line;
    for (std::string_view piece : splitNul(bytes)) {
        if (!line.empty()) line += ' ';
        line.append(piece);
    }
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace vardle::linux_source
