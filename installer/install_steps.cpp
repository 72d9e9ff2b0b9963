#include "installer/install_steps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "installer/temperature_module.h"

namespace olvarin {

namespace {

constexpr unsigned kSetUserId = 04000;
// The driver and its loader are small; past this a resource is refused rather than read.
constexpr size_t kMostBytes = 64u << 20;

// Thrown with the one line that says why the helper stops.
struct Stop {
    std::string why;
};

[[noreturn]] void stop(const std::string& path, const std::string& what) {
    throw Stop{path + " " + what};
}

[[noreturn]] void stopErrno(const std::string& doing, const std::string& path) {
    throw Stop{"can't " + doing + " " + path + ": " + std::strerror(errno)};
}

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// The names below top on the way to path ("/a/b" under "/": "a", "b").
std::vector<std::string> namesBelow(const std::string& top, const std::string& path) {
    std::string base = top == "/" ? "" : top;
    if (path.compare(0, base.size(), base) != 0 ||
        (path.size() > base.size() && path[base.size()] != '/'))
        throw Stop{path + " is not under " + top};
    std::vector<std::string> names;
    size_t at = base.size();
    while (at < path.size()) {
        size_t end = path.find('/', at + 1);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(at + 1, end - at - 1);
        if (name == "..") throw Stop{path + " leaves its folder"};
        if (!name.empty() && name != ".") names.push_back(name);
        at = end;
    }
    return names;
}

// Owned by the one owner and writable by it alone.
void checkOwnership(const struct stat& st, const InstallPaths& p, const std::string& path) {
    if (st.st_uid != p.owner) stop(path, "is owned by someone other than root");
    if (st.st_mode & 022) stop(path, "is writable by others than root");
}

// The path and every folder above it, up to top: no link, root's, writable by root alone.
// Nobody else can then rename or replace anything on the way to it.
void checkChain(const InstallPaths& p, const std::string& path) {
    std::string at = p.top;
    auto check = [&] {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0) stopErrno("read", at);
        if (S_ISLNK(st.st_mode)) stop(at, "is a link");
        checkOwnership(st, p, at);
    };
    check();
    for (auto& name : namesBelow(p.top, path)) {
        at = (at == "/" ? "" : at) + "/" + name;
        check();
    }
}

// The names in the open folder, "." and ".." left out.
std::vector<std::string> namesIn(int folder, const std::string& path) {
    DIR* listing = fdopendir(dup(folder));
    if (!listing) stopErrno("list", path);
    std::vector<std::string> names;
    while (dirent* e = readdir(listing))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    closedir(listing);
    return names;
}

// A resource as read from the descriptor that was checked.
struct Tree {
    bool folder = false;
    unsigned mode = 0;
    std::string content;
    std::map<std::string, Tree> entries;
};

Tree readTree(int dir, const std::string& name, const std::string& path, const InstallPaths& p,
              size_t& budget) {
    Fd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ELOOP) stop(path, "is a link");
        stopErrno("open", path);
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) stopErrno("read", path);
    checkOwnership(st, p, path);
    Tree tree;
    tree.mode = st.st_mode & 0777;
    if (S_ISDIR(st.st_mode)) {
        tree.folder = true;
        for (auto& n : namesIn(fd.get(), path))
            tree.entries[n] = readTree(fd.get(), n, path + "/" + n, p, budget);
    } else if (S_ISREG(st.st_mode)) {
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) stopErrno("read", path);
            if (n == 0) break;
            if (static_cast<size_t>(n) > budget) stop(path, "is larger than a driver can be");
            budget -= static_cast<size_t>(n);
            tree.content.append(buf, static_cast<size_t>(n));
        }
    } else {
        stop(path, "is neither a file nor a folder");
    }
    return tree;
}

// Opens the folder at path by walking from top without following a link on the way, making
// the missing folders when asked. Without make, a missing folder gives an invalid descriptor.
Fd openFolder(const InstallPaths& p, const std::string& path, bool make) {
    Fd fd(open(p.top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) stopErrno("open", p.top);
    std::string at = p.top == "/" ? "" : p.top;
    for (auto& name : namesBelow(p.top, path)) {
        at += "/" + name;
        int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        Fd next(openat(fd.get(), name.c_str(), flags));
        if (next.get() < 0 && errno == ENOENT) {
            if (!make) return Fd();
            if (mkdirat(fd.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
                stopErrno("make", at);
            next = Fd(openat(fd.get(), name.c_str(), flags));
        }
        if (next.get() < 0) {
            if (errno == ELOOP || errno == ENOTDIR) stop(at, "is a link or not a folder");
            stopErrno("open", at);
        }
        fd = std::move(next);
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) stopErrno("read", path);
    checkOwnership(st, p, path);
    return fd;
}

// Removes name in dir, a whole folder without following any link in it; nothing there is fine.
void removeAt(int dir, const std::string& name, const std::string& path) {
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        stopErrno("read", path);
    }
    if (S_ISDIR(st.st_mode)) {
        Fd fd(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0) stopErrno("open", path);
        for (auto& n : namesIn(fd.get(), path)) removeAt(fd.get(), n, path + "/" + n);
    }
    if (unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        stopErrno("remove", path);
}

// Writes a file that was not there, gives it to the owner and then sets its mode, both on the
// descriptor: giving a file away clears its set-user-id bit, so the mode comes last.
void writeFile(int dir, const std::string& name, const std::string& path,
               const std::string& content, unsigned mode, const InstallPaths& p) {
    Fd fd(openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) stopErrno("create", path);
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd.get(), content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) stopErrno("write", path);
        done += static_cast<size_t>(n);
    }
    if (fchown(fd.get(), p.owner, p.group) != 0) stopErrno("give to root", path);
    if (fchmod(fd.get(), mode) != 0) stopErrno("set the mode of", path);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || (st.st_mode & 07777) != mode || st.st_uid != p.owner)
        stop(path, "did not keep its owner and mode");
}

void writeTree(int dir, const std::string& name, const std::string& path, const Tree& tree,
               const InstallPaths& p) {
    if (!tree.folder) {
        writeFile(dir, name, path, tree.content, tree.mode & 0755, p);
        return;
    }
    if (mkdirat(dir, name.c_str(), 0700) != 0) stopErrno("make", path);
    Fd fd(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) stopErrno("open", path);
    for (auto& [n, entry] : tree.entries) writeTree(fd.get(), n, path + "/" + n, entry, p);
    if (fchown(fd.get(), p.owner, p.group) != 0) stopErrno("give to root", path);
    if (fchmod(fd.get(), tree.mode & 0755) != 0) stopErrno("set the mode of", path);
}

const Tree* entryAt(const Tree& tree, std::initializer_list<std::string> names) {
    const Tree* at = &tree;
    for (auto& n : names) {
        auto it = at->entries.find(n);
        if (it == at->entries.end()) return nullptr;
        at = &it->second;
    }
    return at;
}

std::string readCpuinfo(const std::string& path) {
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return "";
    std::string text;
    char buf[65536];
    ssize_t n;
    while (text.size() < (1u << 22) && (n = read(fd.get(), buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    return text;
}

void install(const InstallPaths& p, const std::function<void(const std::string&)>& log) {
    // Itself: the program polkit names, and the very file that is running.
    checkChain(p, p.helper);
    if (!p.running.empty()) {
        struct stat running {
        }, installed{};
        if (stat(p.running.c_str(), &running) != 0 || lstat(p.helper.c_str(), &installed) != 0 ||
            running.st_dev != installed.st_dev || running.st_ino != installed.st_ino)
            stop(p.helper, "is not the program running");
    }

    // What it copies, read whole from the descriptors that were checked.
    checkChain(p, p.resources);
    Fd resources(open(p.resources.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (resources.get() < 0) stopErrno("open", p.resources);
    size_t budget = kMostBytes;
    Tree kext = readTree(resources.get(), "Sundrel.kext", p.resources + "/Sundrel.kext", p, budget);
    if (!kext.folder) stop(p.resources + "/Sundrel.kext", "is not a folder");
    Tree loader = readTree(resources.get(), "Mavrel", p.resources + "/Mavrel", p, budget);
    if (loader.folder) stop(p.resources + "/Mavrel", "is not a file");
    std::string module = temperatureModule(readCpuinfo(p.cpuinfo));
    const Tree* bootEntry = nullptr;
    if (!module.empty()) {
        bootEntry = entryAt(kext, {"Contents", "Linux", module + ".conf"});
        if (!bootEntry || bootEntry->folder)
            stop(p.resources + "/Sundrel.kext", "has no boot entry for " + module);
    }

    // Where it writes: root's alone, checked before anything is written.
    Fd modules = openFolder(p, p.modulesLoad, false);
    Fd extensions = openFolder(p, p.extensions, true);

    // An older copy goes first: writing onto it would mix the two.
    removeAt(extensions.get(), "Sundrel.kext", p.installedKext());
    writeTree(extensions.get(), "Sundrel.kext", p.installedKext(), kext, p);
    log(p.installedLoader());
    removeAt(extensions.get(), "Mavrel", p.installedLoader());
    writeFile(extensions.get(), "Mavrel", p.installedLoader(), loader.content, kSetUserId | 0755,
              p);
    if (bootEntry && modules.get() >= 0) {
        std::string name = p.modulesLoadEntry().substr(p.modulesLoad.size() + 1);
        removeAt(modules.get(), name, p.modulesLoadEntry());
        writeFile(modules.get(), name, p.modulesLoadEntry(), bootEntry->content, 0644, p);
    }
}

}  // namespace

int runInstallSteps(const InstallPaths& paths, std::ostream& err,
                    const std::function<void(const std::string&)>& log) {
    try {
        install(paths, log);
        return 0;
    } catch (const Stop& s) {
        err << "olvarin-helper: " << s.why << "\n";
        return 1;
    }
}

}  // namespace olvarin
