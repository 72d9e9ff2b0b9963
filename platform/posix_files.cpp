#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace vardle {

bool PosixFiles::exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool PosixFiles::isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFiles::createDirectory(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0;
}

namespace {

// Removes the entry at name within the folder dirfd, descending into folders without ever
// following a link.
bool removeAt(int dirfd, const char* name) {
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name, 0) == 0;
    int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (struct dirent* e = ::readdir(dir)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        ok = removeAt(fd, e->d_name) && ok;
    }
    ::closedir(dir);
    return ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0 && ok;
}

}  // namespace

bool PosixFiles::removeTree(const std::string& path) {
    if (path.empty()) return false;
    return removeAt(AT_FDCWD, path.c_str()) && !exists(path);
}

std::optional<std::string> PosixFiles::readLimited(const std::string& path, size_t limit) {
    // Opened without blocking and read only when it is a regular file: a FIFO, a device or a
    // socket in a /proc or /sys tree (or a home) would otherwise stop the reader for good.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    while (out.size() < limit) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

RereadFile::~RereadFile() {
    close();
}

ReplacementWatch::~ReplacementWatch() {
    if (ready_ >= 0) ::close(ready_);
    if (fd_ >= 0) ::close(fd_);
}

bool ReplacementWatch::watch(const std::string& path) {
    if (failed_) return false;
    if (fd_ < 0) {
        // The inotify descriptor in an epoll set of its own: asking the set whether it is
        // ready costs less than asking the descriptor how much it holds.
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ready_ = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event readable{};
        readable.events = EPOLLIN;
        if (fd_ < 0 || ready_ < 0 || ::epoll_ctl(ready_, EPOLL_CTL_ADD, fd_, &readable) != 0) {
            failed_ = true;
            return false;
        }
    }
    // A link count that changes (a rename over the file, an unlink) is an attribute change;
    // the file's removal and its move are told as well. Watching one file twice gives the
    // same watch, and a removed file's watch ends by itself, so there is nothing to undo.
    if (::inotify_add_watch(fd_, path.c_str(), IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF) < 0)
        return false;
    watching_ = true;
    return true;
}

void ReplacementWatch::check() {
    if (!watching_) return;
    epoll_event event;
    int ready = ::epoll_wait(ready_, &event, 1, 0);
    if (ready == 0) return;
    // What happened to which file needs no reading: each file looks at itself again.
    ++generation_;
    if (ready < 0 && errno != EINTR) {
        // The set failed: every file is looked at at each reading from now on.
        failed_ = true;
        watching_ = false;
        return;
    }
    alignas(inotify_event) char events[4096];
    while (true) {
        ssize_t n = ::read(fd_, events, sizeof events);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        if (n < 0 && errno != EAGAIN) {
            failed_ = true;
            watching_ = false;
        }
        return;
    }
}

bool RereadFile::open() {
    // Again when the file was renamed over while it was being opened and watched.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return false;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        struct statfs fs;
        kernelFile_ =
            ::fstatfs(fd, &fs) == 0 && (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC);
        fd_ = fd;
        checked_ = 0;
        if (kernelFile_ || !watch_ || !watch_->watch(path_)) return true;
        // Watched after the open: had the path been renamed over in between, the file held
        // is unlinked already, which this look finds; any later change is an event.
        if (!replaced()) {
            checked_ = watch_->generation_;
            return true;
        }
        close();
    }
    return false;
}

void RereadFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RereadFile::replaced() {
    struct stat st;
    return ::fstat(fd_, &st) != 0 || st.st_nlink == 0;
}

std::optional<std::string_view> RereadFile::readOpen() {
    size_t total = 0;
    while (total < limit_) {
        if (total == capacity_) {
            // Grown by doubling up to the limit; the text read so far moves along.
            size_t grown = std::min(limit_, std::max<size_t>(4096, capacity_ * 2));
            auto bigger = std::make_unique<char[]>(grown);
            if (total > 0) std::copy(buffer_.get(), buffer_.get() + total, bigger.get());
            buffer_ = std::move(bigger);
            capacity_ = grown;
        }
        ssize_t n =
            ::pread(fd_, buffer_.get() + total, capacity_ - total, static_cast<off_t>(total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    return std::string_view(buffer_.get(), total);
}

std::optional<std::string_view> RereadFile::read() {
    if (fd_ >= 0 && !kernelFile_) {
        // A file removed or renamed over since it was opened (a fixture tree rewritten) is
        // opened again by its path; a counter file of the kernel always keeps its link. A
        // watched file is looked at only when its watch saw something since the last look.
        bool watched = checked_ != 0 && watch_->watching_;
        if (!watched || checked_ != watch_->generation_) {
            if (replaced())
                close();
            else if (watched)
                checked_ = watch_->generation_;
        }
    }
    if (fd_ < 0 && !open()) return std::nullopt;
    auto text = readOpen();
    if (!text) close();  // looked for again at the next reading
    return text;
}

std::optional<std::string> PosixFiles::read(const std::string& path) {
    return readLimited(path, static_cast<size_t>(1) << 30);
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The bytes written whole and synced to a new temporary file beside path: its name, or
// nullopt (and nothing left behind) when that failed.
std::optional<std::string> writeBeside(const std::string& path, std::string_view bytes) {
    std::random_device rd;
    std::string temp = path + ".tmp" + std::to_string(rd());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::nullopt;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) return temp;
    ::unlink(temp.c_str());
    return std::nullopt;
}

}  // namespace

bool PosixFiles::write(const std::string& path, std::string_view bytes, bool atomic) {
    if (!atomic) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        bool ok = writeAll(fd, bytes);
        return ::close(fd) == 0 && ok;
    }
    auto temp = writeBeside(path, bytes);
    if (!temp) return false;
    if (::rename(temp->c_str(), path.c_str()) == 0) return true;
    ::unlink(temp->c_str());
    return false;
}

bool PosixFiles::isReadable(const std::string& path) {
    if (isDirectory(path)) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool PosixFiles::append(const std::string& path, std::string_view bytes) {
    // Opened without blocking, and written only when it is a regular file: a FIFO there
    // would hold the writer until some reader came, a device would take the bytes elsewhere.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
        ::close(fd);
        return false;
    }
    bool ok = writeAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

namespace {

// Where a write to path lands: a symbolic link there is followed to its target, as open
// follows it, even when the target is not there yet. The kernel's own bound on a chain of
// links is kept; a longer chain stays as it is and the create then fails on it.
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n < 0 || static_cast<size_t>(n) >= sizeof target) return path;
        std::string next(target, static_cast<size_t>(n));
        if (next.empty()) return path;
        if (next.front() != '/') {
            size_t slash = path.rfind('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = std::move(next);
    }
    return path;
}

}  // namespace

bool PosixFiles::createExclusive(const std::string& linkedPath, std::string_view bytes) {
    // Written beside the target, then linked into place: a link never replaces what is
    // there, and a reader never sees the file without its bytes. A symbolic link at the
    // path is followed, so the file appears at its target, as a plain write would make it.
    std::string path = followLinks(linkedPath);
    auto temp = writeBeside(path, bytes);
    if (!temp) return false;
    bool linked = ::link(temp->c_str(), path.c_str()) == 0;
    int linkError = errno;
    ::unlink(temp->c_str());
    if (linked || linkError == EEXIST) return linked;
    // A file system without links: an exclusive create, then the bytes.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

}  // namespace vardle
