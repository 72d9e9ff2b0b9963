/*
 * Opens files and starts applications for the desktop, and reports each such attempt with its
 * result to the event sink. A path ending in ".app" is run as a program folder; any other existing
 * path goes to the default handler for its type. Named applications and processes are looked up in
 * the shared desktop entries, and icons described by GIO become files through the icon theme. An
 * entry pointer is used only within the method that fetched it, because a later lookup can rebuild
 * the list.
 */
#include "platform/linux/desktop_workspace.h"

#include <gio/gio.h>

#include "platform/files.h"

namespace vardle::linux_source {

namespace {

// The child watch that calls this has already collected the exit status, so a finished program
// doesn't stay behind as a zombie. That depends on a running main loop.
void reapChild(GPid pid, gint, gpointer) {
    g_spawn_close_pid(pid);
}

// An application folder "Name.app" holds its program as "Name" (or "bin/Name").
std::string applicationProgram(const std::string& app) {
    std::string name = lastPathComponent(app);
    // The caller has checked for the four characters ".app". "/opt/Foo.app" gives "Foo", so
    // "/opt/Foo.app/Foo" is tried, then "/opt/Foo.app/bin/Foo". Directories are ruled out because
    // a searchable one also passes the executable test.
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
            // The path is passed as a single argument without a shell, so spaces in it need no
            // quoting.
            gchar* argv[] = {const_cast<gchar*>(program.c_str()), nullptr};
            GPid pid = 0;
            ok = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                               &pid, nullptr);
            if (ok) g_child_watch_add(pid, reapChild, nullptr);
        }
    } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        // Gives null for a relative path; nothing is then opened and the event says so.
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

namespace vardle::linux_source {

namespace {

// Returns "" when the file can't be queried, which openFileWithApplication takes as a refusal.
std::string contentTypeOf(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                        G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    std::string type;
    if (info) {
        const char* t = g_file_info_get_content_type(info);
        type = t ? t : "";
        g_object_unref(info);
    }
    g_object_unref(file);
    return type;
}

}  // namespace

bool DesktopWorkspace::openFileWithApplication(const std::string& path, const std::string& app) {
    const DesktopEntry* entry = entries_.byName(app);
    bool ok = false;
    if (entry && g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        std::string type = contentTypeOf(path);
        // The launch comes last, so an application is started only for a type its entry declares.
        ok = !type.empty() && entries_.opensType(*entry, type) && entries_.launch(*entry, {path});
    }
    events_.event("open", Json::Object{{"path", path}, {"application", app}, {"opened", ok}});
    return ok;
}

std::optional<std::string> DesktopWorkspace::fullPathForApplication(const std::string& name) {
    const DesktopEntry* entry = entries_.byName(name);
    if (!entry) return std::nullopt;
    return entry->path;
}

bool DesktopWorkspace::launchApplication(const std::string& name) {
    const DesktopEntry* entry = entries_.byName(name);
    bool ok = entry && entries_.launch(*entry);
    Json::Object fields{{"name", name}};
    // Added only when the name was found, so an event without "id" means an unknown application,
    // while one with it and a false "launched" means the start failed.
    if (entry) fields.emplace_back("id", entry->id);
    fields.emplace_back("launched", ok);
    events_.event("launch", Json(std::move(fields)));
    return ok;
}

std::optional<Icon> DesktopWorkspace::iconForFile(const std::string& path) {
    std::optional<std::string> file;
    bool entry = path.size() > 8 && path.compare(path.size() - 8, 8, ".desktop") == 0;
    if (entry) {
        // Read straight from the given file, so an entry outside the scanned folders gets its icon
        // too.
        if (GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str())) {
            file = icons_.lookup(g_app_info_get_icon(G_APP_INFO(info)), kIconSize);
            // The icon belongs to info, so info is released only after the lookup.
            g_object_unref(info);
        }
        // An application without an icon of its own shows the generic one.
        if (!file) file = icons_.lookup("application-x-executable", kIconSize);
    } else {
        GFile* f = g_file_new_for_path(path.c_str());
        GFileInfo* info = g_file_query_info(f, G_FILE_ATTRIBUTE_STANDARD_ICON,
                                            G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        if (info) {
            file = icons_.lookup(g_file_info_get_icon(info), kIconSize);
            g_object_unref(info);
        }
        g_object_unref(f);
    }
    if (!file) return std::nullopt;
    return Icon{*file};
}

std::optional<ProcessBundle> DesktopWorkspace::processBundle(int64_t pid) {
    return entries_.processBundle(pid);
}

}  // namespace vardle::linux_source
