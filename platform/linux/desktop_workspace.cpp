#include "platform/linux/desktop_workspace.h"

#include <gio/gio.h>

#include "platform/files.h"

namespace vardle::linux_source {

namespace {

void reapChild(GPid pid, gint, gpointer) {
    g_spawn_close_pid(pid);
}

// An application folder "Name.app" holds its program as "Name" (or "bin/Name").
std::string applicationProgram(const std::string& app) {
    std::string name = lastPathComponent(app);
    name = name.substr(0, name.size() - 4);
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
            ok = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                               &pid, nullptr);
            if (ok) g_child_watch_add(pid, reapChild, nullptr);
        }
    } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (uri) {
            ok = g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
            g_free(uri);
        }
    }
    events_.event("open", Json::Object{{"path", path}, {"opened", ok}});
    return ok;
}

}  // namespace vardle::linux_source
