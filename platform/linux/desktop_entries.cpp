/*
 * Keeps a list of the desktop entries found under the data folders and matches names, ids and
 * processes against it. The public lookups first refresh the list, which is rebuilt when a scanned
 * folder's modification time has changed. They return pointers into that list, so a pointer holds
 * only until a later lookup causes a rebuild. For a process, several sources are tried in turn,
 * from its systemd unit to its executable and arguments, and the first one that leads to a visible
 * entry decides.
 */
#include "platform/linux/desktop_entries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "platform/files.h"
#include "platform/linux/process_identity.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

namespace {

constexpr size_t kProcFileLimit = 256 * 1024;
// Counts the entries of all data folders together, hidden ones included.
constexpr size_t kEntryLimit = 20000;
// The "applications" folder is depth 0, so folders down to four levels below it are read. This
// also ends a loop of symbolic links, since the directory test follows them.
constexpr int kDepthLimit = 4;

// Nanoseconds since the epoch, or -1 when the path can't be examined. A folder that appears later
// therefore differs from its stored -1 and causes a rescan.
int64_t modificationStamp(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Follows symbolic links to an absolute path, so two routes to one file compare equal. The result
// is "" when the file doesn't exist, and callers must not take two empty results for a match.
std::string resolved(const std::string& path) {
    if (path.empty()) return "";
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return "";
    std::string s(real);
    free(real);
    return s;
}

std::string folded(const std::string& s) {
    // GLib reads its input as UTF-8 and may run past the end of anything else.
    if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return s;
    gchar* f = g_utf8_casefold(s.c_str(), static_cast<gssize>(s.size()));
    std::string out = f ? f : "";
    g_free(f);
    return out;
}

std::string withoutSuffix(const std::string& id) {
    const std::string suffix = ".desktop";
    // The strict size test leaves a bare ".desktop" unchanged instead of making it empty.
    if (id.size() > suffix.size() &&
        id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
        return id.substr(0, id.size() - suffix.size());
    return id;
}

// The program of the Exec line and its arguments up to the first field code ("%U").
void readCommand(DesktopEntry& e) {
    const char* executable = g_app_info_get_executable(G_APP_INFO(e.info));
    if (executable && executable[0]) {
        gchar* found = g_path_is_absolute(executable) ? g_strdup(executable)
                                                      : g_find_program_in_path(executable);
        // Resolved in the same way as the process's "exe" link in entryFor, so the two strings can
        // be compared directly.
        if (found) e.program = resolved(found);
        g_free(found);
    }
    const char* commandline = g_app_info_get_commandline(G_APP_INFO(e.info));
    gchar** argv = nullptr;
    if (commandline && g_shell_parse_argv(commandline, nullptr, &argv, nullptr)) {
        // Starts at 1 because argv[0] is the program. "python3 /opt/x.py %U" gives the single
        // literal argument "/opt/x.py".
        for (int i = 1; argv[i]; ++i) {
            if (std::string(argv[i]).find('%') != std::string::npos) break;
            e.literalArgs.emplace_back(argv[i]);
        }
        g_strfreev(argv);
    }
}

}  // namespace

DesktopEntries::DesktopEntries(std::vector<std::string> dataDirs, std::string procRoot)
    : dirs_(std::move(dataDirs)), proc_(std::move(procRoot)) {}

DesktopEntries::~DesktopEntries() {
    // DesktopEntry has no destructor, so its GIO reference must be dropped by hand, here and
    // before the list is cleared in refresh.
    for (auto& e : entries_) g_object_unref(e.info);
}

void DesktopEntries::scan(const std::string& root, const std::string& folder,
                          const std::string& prefix, int depth) {
    // Recorded before the folder is opened, so even a missing one has a stamp and is noticed once
    // it appears.
    stamps_[folder] = modificationStamp(folder);
    if (depth > kDepthLimit) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* d = readdir(dir)) names.emplace_back(d->d_name);
    closedir(dir);
    for (auto& name : names) {
        // Skipping names with a leading dot also keeps "." and ".." out of the recursion.
        if (!isPlainFileName(name) || name[0] == '.' || entries_.size() >= kEntryLimit) continue;
        std::string path = joinPath(folder, name);
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            // A desktop-file id names its subfolders with dashes: vendor/terminal.desktop is
            // vendor-terminal.desktop.
            scan(root, path, prefix + name + "-", depth + 1);
            continue;
        }
        if (name.size() <= 8 || name.compare(name.size() - 8, 8, ".desktop") != 0) continue;
        std::string id = prefix + name;
        bool known = false;
        // Folders are scanned most important first, so an id already in the list wins and the
        // later file isn't parsed.
        for (auto& e : entries_) known = known || e.id == id;
        if (known) continue;
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
        // A file GIO doesn't accept leaves no record, so a later folder can still supply the same
        // id.
        if (!info) continue;
        if (g_desktop_app_info_get_is_hidden(info)) {
            // A hidden entry hides the same id in the folders after this one too.
            entries_.push_back({id, path, "", "", "", {}, info});
            continue;
        }
        DesktopEntry e{id, path, "", "", "", {}, info};
        const char* shown = g_app_info_get_name(G_APP_INFO(info));
        e.name = shown ? shown : "";
        gchar* plain = g_desktop_app_info_get_string(info, "Name");
        e.untranslatedName = plain ? plain : e.name;
        g_free(plain);
        readCommand(e);
        entries_.push_back(std::move(e));
    }
}

void DesktopEntries::refresh() {
    bool stale = !scanned_;
    // Adding, removing or renaming a file changes its folder's modification time, so comparing the
    // folders is enough to notice it without opening any entry.
    for (auto& [folder, stamp] : stamps_)
        if (modificationStamp(folder) != stamp) stale = true;
    if (!stale) return;
    for (auto& e : entries_) g_object_unref(e.info);
    entries_.clear();
    stamps_.clear();
    for (auto& dir : dirs_) {
        std::string apps = joinPath(dir, "applications");
        scan(apps, apps, "", 0);
    }
    scanned_ = true;
}

const DesktopEntry* DesktopEntries::byName(const std::string& name) {
    if (name.empty()) return nullptr;
    refresh();
    auto visible = [](const DesktopEntry& e) { return !g_desktop_app_info_get_is_hidden(e.info); };
    // Within a pass the first match in scan order wins, which favours the more important data
    // folder.
    for (auto& e : entries_)
        if (visible(e) && (e.name == name || e.untranslatedName == name || e.id == name ||
                           withoutSuffix(e.id) == name))
            return &e;
    std::string wanted = folded(name);
    for (auto& e : entries_)
        if (visible(e) && (folded(e.name) == wanted || folded(e.untranslatedName) == wanted ||
                           folded(withoutSuffix(e.id)) == wanted))
            return &e;
    return nullptr;
}

const DesktopEntry* DesktopEntries::byId(const std::string& id) {
    if (!isPlainFileName(id)) return nullptr;
    refresh();
    // Removing the suffix and adding it again turns both "x" and "x.desktop" into "x.desktop".
    std::string full = withoutSuffix(id) + ".desktop";
    // Ids are unique in the list, so a hidden match ends the search with null.
    for (auto& e : entries_)
        if (e.id == full) return g_desktop_app_info_get_is_hidden(e.info) ? nullptr : &e;
    return nullptr;
}

// Walks entries_ directly, so the caller must have refreshed the list. A source that names an id
// without a visible entry doesn't end the search; the next source is tried.
const DesktopEntry* DesktopEntries::entryFor(int64_t pid) {
    std::string base = joinPath(proc_, std::to_string(pid));
    if (auto cgroup = PosixFiles::readLimited(joinPath(base, "cgroup"), kProcFileLimit))
        for (auto& id : unitApplicationIds(*cgroup))
            if (auto* e = byId(id)) return e;

    // GIO puts the entry's file in the environment of what it launches, and every child
    // inherits it: only the launched process itself is named by it.
    if (auto environ = PosixFiles::readLimited(joinPath(base, "environ"), kProcFileLimit)) {
        auto file = environValue(*environ, "GIO_LAUNCHED_DESKTOP_FILE");
        auto launched = environValue(*environ, "GIO_LAUNCHED_DESKTOP_FILE_PID");
        if (file && launched && *launched == std::to_string(pid)) {
            // Both paths are resolved, since the environment may name the entry's file through a
            // symbolic link.
            std::string wanted = resolved(*file);
            for (auto& e : entries_)
                if (!wanted.empty() && resolved(e.path) == wanted &&
                    !g_desktop_app_info_get_is_hidden(e.info))
                    return &e;
        }
    }

    // "root" leads to the file system as the process sees it, so this is the info file inside its
    // sandbox.
    if (auto info = PosixFiles::readLimited(joinPath(base, "root/.flatpak-info"), kProcFileLimit))
        if (auto id = sandboxApplicationId(*info))
            if (auto* e = byId(*id)) return e;

    std::string exe = resolved(joinPath(base, "exe"));
    if (exe.empty()) return nullptr;
    std::vector<std::string_view> args;
    auto cmdline = PosixFiles::readLimited(joinPath(base, "cmdline"), kProcFileLimit);
    if (cmdline) args = splitNul(*cmdline);
    // The entry whose fixed arguments the process runs, the most of them winning: "python3
    // /opt/x.py" is the entry that runs that script, not every entry that runs python3.
    const DesktopEntry* match = nullptr;
    int matches = 0;
    size_t best = 0;
    for (auto& e : entries_) {
        if (e.program != exe || g_desktop_app_info_get_is_hidden(e.info)) continue;
        // args[0] is the program, so args must be longer than the literal arguments, and the
        // comparison is shifted by one. With args {python3, /opt/x.py, a} and literal {/opt/x.py},
        // 3 > 1 and args[1] matches; the extra "a" is allowed. An empty command line matches
        // nothing.
        bool same = args.size() > e.literalArgs.size();
        for (size_t i = 0; same && i < e.literalArgs.size(); ++i)
            same = args[i + 1] == e.literalArgs[i];
        if (!same) continue;
        // A longer match restarts the count and an equally long one adds to it. Matches of length
        // 0, 1 and 1 end with best 1 and matches 2, which is ambiguous and gives null.
        if (!match || e.literalArgs.size() > best) {
            match = &e;
            matches = 1;
            best = e.literalArgs.size();
        } else if (e.literalArgs.size() == best) {
            ++matches;
        }
    }
    return matches == 1 ? match : nullptr;
}

std::optional<ProcessBundle> DesktopEntries::processBundle(int64_t pid) {
    if (pid <= 0) return std::nullopt;
    std::string base = joinPath(proc_, std::to_string(pid));
    if (!g_file_test(base.c_str(), G_FILE_TEST_IS_DIR)) return std::nullopt;
    refresh();
    const DesktopEntry* e = entryFor(pid);
    // The process exists but no entry was found, which differs from the nullopt for a missing
    // process.
    if (!e) return ProcessBundle{};
    return ProcessBundle{withoutSuffix(e->id), e->path, true};
}

bool DesktopEntries::launch(const DesktopEntry& entry, const std::vector<std::string>& files) {
    GList* list = nullptr;
    // Prepending reverses the order, so the files are walked backwards to reach the application in
    // the order given.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        list = g_list_prepend(list, g_file_new_for_path(it->c_str()));
    GAppLaunchContext* context = g_app_launch_context_new();
    GError* error = nullptr;
    bool ok = g_app_info_launch(G_APP_INFO(entry.info), list, context, &error);
    if (error) g_error_free(error);
    g_object_unref(context);
    g_list_free_full(list, g_object_unref);
    return ok;
}

bool DesktopEntries::opensType(const DesktopEntry& entry, const std::string& contentType) {
    const char** types = g_app_info_get_supported_types(G_APP_INFO(entry.info));
    for (; types && *types; ++types)
        if (g_content_type_is_a(contentType.c_str(), *types)) return true;
    return false;
}

}  // namespace vardle::linux_source
