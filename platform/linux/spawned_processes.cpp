#include "platform/linux/spawned_processes.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

namespace vardle::linux_source {

// Lives until the subprocess's output has been read, also when cancelled, so the completion
// never touches freed memory; owner is cleared when the request no longer has one.
struct SpawnedProcesses::Request {
    SpawnedProcesses* owner = nullptr;
    uint64_t id = 0;
    GSubprocess* process = nullptr;
    GCancellable* cancellable = nullptr;
    std::function<void(std::string)> done;
};

void SpawnedProcesses::finished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* r = static_cast<SpawnedProcesses::Request*>(data);
    GBytes* out = nullptr;
    GError* error = nullptr;
    bool ok = g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &out, nullptr, &error);
    std::string text;
    if (ok && out) {
        gsize size = 0;
        const char* bytes = static_cast<const char*>(g_bytes_get_data(out, &size));
        text.assign(bytes ? bytes : "", size);
    }
    if (out) g_bytes_unref(out);
    if (error) g_error_free(error);
    if (r->owner) r->owner->inFlight_.erase(r->id);
    std::function<void(std::string)> done = std::move(r->done);
    g_object_unref(r->process);
    g_object_unref(r->cancellable);
    delete r;
    // A read that failed still delivers what was read: the list is then empty, as for a
    // tool that printed nothing.
    if (done) done(std::move(text));
}

SpawnedProcesses::~SpawnedProcesses() {
    while (!inFlight_.empty()) cancel(inFlight_.begin()->first);
}

uint64_t SpawnedProcesses::startProcessList(char sortLetter,
                                            std::function<void(std::string)> done) {
    // An argument vector: the letter is one argument of its own and no shell reads it.
    std::string letter(1, sortLetter);
    Json::Array argvEvent{Json(tool_), Json(letter)};
    if (inFlight_.size() >= kMaxInFlight) {
        events_.event("spawn",
                      Json::Object{{"argv", argvEvent}, {"started", false}, {"busy", true}});
        return 0;
    }
    const gchar* argv[] = {tool_.c_str(), letter.c_str(), nullptr};
    GError* error = nullptr;
    GSubprocess* process =
        g_subprocess_newv(argv,
                          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                        G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                          &error);
    events_.event("spawn", Json::Object{{"argv", argvEvent}, {"started", process != nullptr}});
    if (!process) {
        g_error_free(error);
        return 0;
    }
    auto* r = new Request{this, next_++, process, g_cancellable_new(), std::move(done)};
    inFlight_[r->id] = r;
    g_subprocess_communicate_async(process, nullptr, r->cancellable, finished, r);
    return r->id;
}

void SpawnedProcesses::cancel(uint64_t request) {
    auto it = inFlight_.find(request);
    if (it == inFlight_.end()) return;
    Request* r = it->second;
    inFlight_.erase(it);
    r->owner = nullptr;
    if (!g_cancellable_is_cancelled(r->cancellable) && r->done) {
        // Cancelled from outside: the completion must not run, and the tool is stopped.
        r->done = nullptr;
        g_cancellable_cancel(r->cancellable);
        g_subprocess_force_exit(r->process);
    }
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

std::optional<std::string> SpawnedProcesses::applicationName(int64_t pid) {
    if (pid <= 0) return std::nullopt;
    std::string exe = resolvedPath(("/proc/" + std::to_string(pid) + "/exe").c_str());
    if (exe.empty()) return std::nullopt;
    std::optional<std::string> name;
    GList* apps = g_app_info_get_all();
    for (GList* l = apps; l && !name; l = l->next) {
        if (!G_IS_DESKTOP_APP_INFO(l->data)) continue;
        GAppInfo* app = G_APP_INFO(l->data);
        const char* executable = g_app_info_get_executable(app);
        if (!executable) continue;
        gchar* found = g_find_program_in_path(executable);
        if (found && resolvedPath(found) == exe) name = g_app_info_get_name(app);
        g_free(found);
    }
    g_list_free_full(apps, g_object_unref);
    return name;
}

}  // namespace vardle::linux_source
