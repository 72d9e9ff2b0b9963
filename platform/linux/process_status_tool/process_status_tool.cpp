// vardle-ps: the process-status tool of the process list. Lists the busiest processes with their
// processor use over the last half second, their identifier, resident kilobytes and command
// name, sorted by the first argument: "m" by resident memory, anything else by processor use.
// A lifetime average would put a process that began spinning a moment ago far down the list,
// so the processor column is measured over a short interval instead.
//
// The host reads the header and 19 processes, so no more are printed. An optional second
// argument names the /proc root to read (a fixture tree); the default is /proc.
//
// Each pass over the processes reads one stat file a process into a buffer on the stack and
// keeps what it needs in one list and one text of names: no string or map entry a process.
// On the kernel's /proc the first pass keeps each stat file open, and the second reads those
// again from offset 0: opening and closing a /proc file (the lookup of the pid's folder, the
// file's set-up and release) costs more than the read itself. Only a process born in between is
// opened then.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/proc_processors.h"
#include "platform/linux/proc_text.h"

using namespace vardle::linux_source;

namespace {

constexpr double kIntervalSeconds = 0.5;
constexpr size_t kPrintedProcesses = 19;  // the host reads 20 lines: the header and these
constexpr size_t kStatLimit = 4096;       // far more than any process's stat line

struct Entry {
    long pid = 0;
    uint64_t ticks = 0;
    int64_t residentPages = 0;
    size_t nameAt = 0;  // the name's place in the pass's text of names
    size_t nameSize = 0;
    int fd = -1;  // the stat file, kept open by the first pass for the second
};

struct Pass {
    std::vector<Entry> entries;  // ascending by pid
    std::string names;
    void clear() {
        entries.clear();
        names.clear();
    }
};

// Opens one stat file at the folder fd. In a tree that is not the kernel's own /proc (a
// fixture) a file is used only when it is a regular one: a FIFO there must not stop the tool.
int openStat(int dirfd, const char* relative, bool procfs) {
    int fd = ::openat(dirfd, relative, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 || procfs) return fd;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads a stat file from its start; -1 when its process has ended (the kernel's ESRCH).
ssize_t readStat(int fd, char* buffer) {
    // The kernel hands over a stat file in one read; a read shorter than asked is its end,
    // which spares the read that would only say so.
    size_t total = 0;
    while (total < kStatLimit) {
        ssize_t n = ::pread(fd, buffer + total, kStatLimit - total, static_cast<off_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        total += static_cast<size_t>(n);
        if (total < kStatLimit) break;
    }
    return static_cast<ssize_t>(total);
}

// One pass over the processes. With earlier (the first pass, ascending by pid) a process
// still open there is read through its kept descriptor; with keep, the kernel's files stay
// open.
void readProcesses(const std::string& root, long self, Pass& pass, bool keep, const Pass* earlier) {
    pass.clear();
    DIR* dir = opendir(root.c_str());
    if (!dir) return;
    int dirfd = ::dirfd(dir);
    struct statfs fs;
    bool procfs = ::fstatfs(dirfd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
    char buffer[kStatLimit];
    char relative[64];
    size_t e0 = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        auto pid = parseUnsigned(e->d_name);
        if (!pid || *pid > 1u << 30 || static_cast<long>(*pid) == self) continue;
        long id = static_cast<long>(*pid);
        int fd = -1;
        if (earlier) {
            // The kernel lists by pid, so one walk along the first pass finds each kept file.
            const auto& was = earlier->entries;
            while (e0 < was.size() && was[e0].pid < id) ++e0;
            if (e0 < was.size() && was[e0].pid == id) fd = was[e0].fd;
        }
        ssize_t n = fd >= 0 ? readStat(fd, buffer) : -1;
        // A pid whose process ended and came back as another one is opened anew.
        bool opened = n < 0;
        if (opened) {
            // The name is the pid's own digits (no leading zero), so the number gives it back.
            std::snprintf(relative, sizeof relative, "%ld/stat", id);
            fd = openStat(dirfd, relative, procfs);
            if (fd < 0) continue;
            n = readStat(fd, buffer);
        }
        // Only the kernel's own files are kept: in another tree (a fixture) a file may be
        // replaced between the passes by one renamed over it, which a kept one would not see.
        // Out of descriptors (a machine of very many processes), the rest are read as before.
        bool kept = opened && keep && procfs && n >= 0;
        if (opened && !kept) ::close(fd);
        if (n < 0) continue;
        auto s = parseProcessStatView(std::string_view(buffer, static_cast<size_t>(n)));
        if (!s) {
            if (kept) ::close(fd);
            continue;
        }
        pass.entries.push_back(
            {id, s->ticks, s->residentPages, pass.names.size(), s->command.size(), kept ? fd : -1});
        pass.names.append(s->command);
    }
    closedir(dir);
    // The kernel lists processes by pid already; a fixture tree's folder may not.
    if (!std::is_sorted(pass.entries.begin(), pass.entries.end(),
                        [](const Entry& a, const Entry& b) { return a.pid < b.pid; }))
        std::sort(pass.entries.begin(), pass.entries.end(),
                  [](const Entry& a, const Entry& b) { return a.pid < b.pid; });
}

// Room for a descriptor a process: the soft limit raised to the hard one. Where that is still
// too few, the processes past it are read without keeping their files.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

double monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Bytes outside printable ASCII become "?", as the procps tools print them: one process with
// a name in another script must not make the whole output unreadable as ASCII text.
void printName(std::string_view name) {
    char out[kStatLimit];
    size_t n = std::min(name.size(), sizeof out - 1);
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        out[i] = c < 0x20 || c > 0x7E ? '?' : static_cast<char>(c);
    }
    out[n] = 0;
    std::fputs(out, stdout);
}

struct Row {
    size_t index;  // into the second pass's entries, ascending by pid
    double percent;
    long long kilobytes;
};

}  // namespace

int main(int argc, char** argv) {
    bool byMemory = argc > 1 && std::strcmp(argv[1], "m") == 0;
    std::string root = argc > 2 ? argv[2] : "/proc";
    long self = static_cast<long>(getpid());
    double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    long long pageKilobytes = sysconf(_SC_PAGESIZE) / 1024;

    Pass before, after;
    double t0 = monotonic();
    raiseDescriptorLimit();
    readProcesses(root, self, before, true, nullptr);
    timespec pause{0, static_cast<long>(kIntervalSeconds * 1e9)};
    nanosleep(&pause, nullptr);
    // The kept files are left to the tool's end, which closes them all at once.
    readProcesses(root, self, after, false, &before);
    double elapsed = monotonic() - t0;
    if (elapsed <= 0) elapsed = kIntervalSeconds;

    std::vector<Row> rows;
    rows.reserve(after.entries.size());
    size_t b = 0;
    for (size_t i = 0; i < after.entries.size(); ++i) {
        const Entry& now = after.entries[i];
        while (b < before.entries.size() && before.entries[b].pid < now.pid) ++b;
        bool seen = b < before.entries.size() && before.entries[b].pid == now.pid;
        // A process born during the interval spent all its ticks within it.
        uint64_t earlier =
            !seen || before.entries[b].ticks > now.ticks ? 0 : before.entries[b].ticks;
        double percent = static_cast<double>(now.ticks - earlier) / ticksPerSecond / elapsed * 100;
        rows.push_back({i, percent, now.residentPages * pageKilobytes});
    }
    // The busiest first; equal ones by pid, as the kernel lists them.
    size_t shown = std::min(kPrintedProcesses, rows.size());
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(shown), rows.end(),
                      [byMemory](const Row& x, const Row& y) {
                          if (byMemory ? x.kilobytes != y.kilobytes : x.percent != y.percent)
                              return byMemory ? x.kilobytes > y.kilobytes : x.percent > y.percent;
                          return x.index < y.index;
                      });

    std::printf(" %%CPU   PID    RSS COMMAND\n");
    for (size_t i = 0; i < shown; ++i) {
        const Row& r = rows[i];
        const Entry& e = after.entries[r.index];
        std::printf("%5.1f %5ld %6lld ", r.percent, e.pid, r.kilobytes);
        printName(std::string_view(after.names).substr(e.nameAt, e.nameSize));
        std::fputc('\n', stdout);
    }
    return 0;
}
