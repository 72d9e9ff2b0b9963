// The file system through POSIX calls.
#pragma once

#include <memory>
#include <string_view>

#include "platform/files.h"

namespace vardle {

class PosixFiles : public Files {
  public:
    explicit PosixFiles(std::string home) : home_(std::move(home)) {}
    std::string homeDirectory() override { return home_; }
    bool exists(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    bool createDirectory(const std::string& path) override;
    bool removeTree(const std::string& path) override;
    std::optional<std::string> read(const std::string& path) override;
    bool write(const std::string& path, std::string_view bytes, bool atomic) override;
    bool isReadable(const std::string& path) override;
    bool append(const std::string& path, std::string_view bytes) override;
    bool createExclusive(const std::string& path, std::string_view bytes) override;

    // Reads at most limit bytes; for /proc and /sys files, whose size the kernel reports as
    // 0 or 4096 whatever they hold. Only a regular file is read: a folder, FIFO, device or
    // socket gives nullopt at once, never a wait.
    static std::optional<std::string> readLimited(const std::string& path, size_t limit);

  private:
    std::string home_;
};

// Whether any of a set of kept-open files (RereadFile) was removed, renamed over or moved,
// told by one inotify descriptor in one call that does not wait (check), in place of a
// look at each file at each reading. The files given it are watched when they are opened;
// its owner calls check() before each round of readings, on the thread that reads them.
// A file that can't be watched (no descriptor, no watch left) is looked at at each reading,
// as without one. The kernel's own files need neither, so they add no watch.
class ReplacementWatch {
  public:
    ReplacementWatch() = default;
    ~ReplacementWatch();
    ReplacementWatch(const ReplacementWatch&) = delete;
    ReplacementWatch& operator=(const ReplacementWatch&) = delete;

    // Takes the events that came since the last call; without a watched file, no call at all.
    void check();

  private:
    friend class RereadFile;
    // Watches the file at path; false when it can't be watched.
    bool watch(const std::string& path);

    int fd_ = -1;          // inotify
    int ready_ = -1;       // an epoll set of that descriptor alone
    bool failed_ = false;  // no watch to be had: every file is looked at instead
    bool watching_ = false;
    uint64_t generation_ = 1;  // moves on at every event
};

// A file that is read again and again, as the counters of /proc and /sys are: opened once and
// kept open, each reading taken from offset 0 into a buffer kept between readings, so a
// reading costs one pread and allocates nothing once the buffer has grown to the file's size.
// As readLimited, it opens without blocking and reads only a regular file. A file that is
// missing or not regular is looked for again at the next reading; one that was removed or
// replaced (its last link gone) is opened again by its path. That is found by an fstat of the
// kept descriptor at each reading, or, with a ReplacementWatch, only after the watch saw an
// event. The kernel's own files (of procfs and sysfs) are never replaced, so for them that
// check is left out.
class RereadFile {
  public:
    RereadFile(std::string path, size_t limit, ReplacementWatch* watch = nullptr)
        : path_(std::move(path)), limit_(limit), watch_(watch) {}
    ~RereadFile();
    RereadFile(const RereadFile&) = delete;
    RereadFile& operator=(const RereadFile&) = delete;

    // At most limit bytes of the file as it is now; nullopt when it can't be opened or read.
    // The text stays valid until the next reading.
    std::optional<std::string_view> read();
    const std::string& path() const { return path_; }

  private:
    bool open();
    void close();
    bool replaced();
    std::optional<std::string_view> readOpen();

    std::string path_;
    size_t limit_;
    ReplacementWatch* watch_;
    int fd_ = -1;
    bool kernelFile_ = false;
    uint64_t checked_ = 0;  // the watch's generation at the last look; 0: look every time
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
};

}  // namespace vardle
