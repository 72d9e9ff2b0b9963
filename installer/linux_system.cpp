#include "installer/linux_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <thread>

namespace olvarin::linux_side {

// argv[0] is used as the path as it stands, with no search through PATH. A child that exits with 3
// gives 3; an empty argv, a failed start, a failed wait and a child ended by a signal all give -1.
int spawnAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    if (argv.empty()) return -1;
    // These arrays borrow the strings' buffers, so argv and env must stay unchanged until
    // posix_spawn returns. The closing null marks the end of each.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    // A handled signal can interrupt the wait while the child still runs; waiting again keeps its
    // exit status from being lost.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<FileStatus> PosixFiles::status(const std::string& path) {
    struct stat st {};
    // lstat describes a link itself, not its target, so isLink can be true and a dangling link
    // still has a status.
    if (lstat(path.c_str(), &st) != 0) return std::nullopt;
    FileStatus s;
    // Keeps the permission, set-id and sticky bits and drops the file type: 0104755 becomes 04755.
    s.mode = st.st_mode & 07777;
    s.isLink = S_ISLNK(st.st_mode);
    s.isDirectory = S_ISDIR(st.st_mode);
    s.isRegular = S_ISREG(st.st_mode);
    s.owner = st.st_uid;
    return s;
}

bool PosixFiles::isDirectory(const std::string& path) {
    struct stat st {};
    // Follows links, unlike status: a link to a folder counts as a folder here.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> PosixFiles::read(const std::string& path, size_t limit) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. The kind is then
    // checked on the open descriptor, so the file tested is the file read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    // Reads until end of file instead of relying on st_size, which is 0 for files under /proc.
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        // A file of exactly limit bytes is returned; one byte more gives nullopt, not a shortened
        // text.
        if (out.size() > limit) {
            close(fd);
            return std::nullopt;
        }
    }
    close(fd);
    return out;
}

bool HwmonKernelValues::exists(const std::string& name) {
    if (name != "kern.cpu_temperature") return false;
    std::string folder = root_ + "/sys/class/hwmon";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    PosixFiles files;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        auto text = files.read(folder + "/" + entry->d_name + "/name", 4096);
        if (!text) continue;
        // "coretemp\n" becomes "coretemp"; without a newline find gives npos and the whole text is
        // kept.
        std::string driver = text->substr(0, text->find('\n'));
        if (driver == "coretemp" || driver == "k10temp") {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

int SpawnedPrograms::runAndWait(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    // The child inherits this process's whole environment, copied here because spawnAndWait passes
    // on just what it is given.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return spawnAndWait(argv, env);
}

namespace {

// A user at the password dialog may take a while; past this the question is withdrawn.
constexpr int kInteractiveAnswerMs = 5 * 60 * 1000;
// Bounds the calls that wait for no user: the probe in create and the withdrawal of a question.
constexpr int kAuthorityMs = 5000;
constexpr char kAuthorityName[] = "org.freedesktop.PolicyKit1";
constexpr char kAuthorityPath[] = "/org/freedesktop/PolicyKit1/Authority";
constexpr char kAuthorityInterface[] = "org.freedesktop.PolicyKit1.Authority";

GVariant* callAuthority(GDBusConnection* bus, const char* method, GVariant* args, int timeoutMs,
                        GError** error) {
    return g_dbus_connection_call_sync(bus, kAuthorityName, kAuthorityPath, kAuthorityInterface,
                                       method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, timeoutMs,
                                       nullptr, error);
}

}  // namespace

PolkitAuthority::~PolkitAuthority() {
    free();
}

bool PolkitAuthority::create() {
    // Drops the reference of an earlier create, which would otherwise leak.
    free();
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus_) {
        g_clear_error(&error);
        return false;
    }
    // The authority answers (started on demand) within a bound, or there is none.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kAuthorityName, kAuthorityPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kAuthorityInterface, "BackendName"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kAuthorityMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        free();
        return false;
    }
    g_variant_unref(reply);
    return true;
}

Authorization PolkitAuthority::copyRights(const std::string& right) {
    if (!bus_ || right != "system.privilege.admin") return Authorization::Refused;
    GVariantBuilder subject;
    g_variant_builder_init(&subject, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&subject, "{sv}", "pid", g_variant_new_uint32(getpid()));
    g_variant_builder_add(&subject, "{sv}", "start-time", g_variant_new_uint64(0));
    g_variant_builder_add(&subject, "{sv}", "uid", g_variant_new_int32(getuid()));
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
    // Names the pending question so that the timeout branch can withdraw it with the same text;
    // process 4321 uses "olvarin-4321".
    std::string cancellation = "olvarin-" + std::to_string(getpid());
    const guint32 allowUserInteraction = 1;
    GError* error = nullptr;
    GVariant* reply = callAuthority(
        bus_, "CheckAuthorization",
        g_variant_new("((sa{sv})sa{ss}us)", "unix-process", &subject, actionId_.c_str(), &details,
                      allowUserInteraction, cancellation.c_str()),
        kInteractiveAnswerMs, &error);
    if (!reply) {
        Authorization answer = Authorization::Refused;
        // Null for an error raised on this side, such as a timeout, so name stays empty and just
        // the error code can tell.
        gchar* remote = g_dbus_error_get_remote_error(error);
        std::string name = remote ? remote : "";
        g_free(remote);
        // Giving up on the reply doesn't end the question at the authority, so it is withdrawn by
        // its id. The outcome is Cancelled whether or not that call succeeds.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
            GVariant* done =
                callAuthority(bus_, "CancelCheckAuthorization",
                              g_variant_new("(s)", cancellation.c_str()), kAuthorityMs, nullptr);
            if (done) g_variant_unref(done);
            answer = Authorization::Cancelled;
        } else if (name == "org.freedesktop.PolicyKit1.Error.Cancelled") {
            answer = Authorization::Cancelled;
        } else if (name == "org.freedesktop.PolicyKit1.Error.Failed" && error->message &&
                   std::string(error->message).find("not registered") != std::string::npos) {
            // Our policy file is not installed yet: pkexec's own question decides.
            answer = Authorization::AskedByHelper;
        }
        g_clear_error(&error);
        return answer;
    }
    Authorization answer = Authorization::Refused;
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("((bba{ss}))"))) {
        gboolean authorized = FALSE, challenge = FALSE;
        GVariant* found = nullptr;
        // The @ hands over a new reference to the dictionary, released below; the "&s" lookup
        // borrows its text from that dictionary.
        g_variant_get(reply, "((bb@a{ss}))", &authorized, &challenge, &found);
        const gchar* dismissed = nullptr;
        if (authorized)
            answer = Authorization::Granted;
        else if (g_variant_lookup(found, "polkit.dismissed", "&s", &dismissed))
            answer = Authorization::Cancelled;
        g_variant_unref(found);
    }
    g_variant_unref(reply);
    return answer;
}

// Clearing the pointer lets create, its failure path and the destructor all call this without
// dropping one reference twice.
void PolkitAuthority::free() {
    if (bus_) g_object_unref(bus_);
    bus_ = nullptr;
}

int PkexecHelper::runInstallation() {
    // pkexec gives the helper a clean environment of its own; nothing but the one fixed word
    // after the helper's path is passed.
    SpawnedPrograms programs;
    return programs.runAndWait(pkexec_, {helper_, "install"});
}

void SessionBusWidgetLayer::postNotification(const std::string& name) {
    GDBusConnection* bus = connection_ ? connection_() : nullptr;
    if (!bus) return;
    // The null destination broadcasts the signal to every listener whose match rule fits.
    g_dbus_connection_emit_signal(bus, nullptr, kSignalPath, kSignalInterface, kSignalMember,
                                  g_variant_new("(s)", name.c_str()), nullptr);
    // Emitting just queues the message; the flush waits until it is written, so it isn't lost if
    // the process exits right afterwards.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

ProcessHost::ProcessHost() {
    // openlog may keep the pointer and not a copy, so the name must outlive the call, as a literal
    // does.
    openlog("Olvarin", LOG_PID, LOG_USER);
}

void ProcessHost::log(const std::string& line) {
    // The fixed format keeps percent signs in line from being read as conversions.
    syslog(LOG_NOTICE, "%s", line.c_str());
}

void ProcessHost::syncFileSystems() {
    for (int i = 0; i < 3; ++i) sync();
}

void ProcessHost::sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace olvarin::linux_side
