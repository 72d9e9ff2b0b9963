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
// keeps what it needs in one list and one text of names, both reused by the second pass: no
// string or map entry a process.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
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
};

struct Pass {
    std::vector<Entry> entries;  // ascending by pid
    std::string names;
    void clear() {
        entries.clear();
        names.clear();
    }
};

// Reads one stat file at the folder fd. In a tree that is not the kernel's own /proc (a
// fixture) a file is read only when it is a regular one: a FIFO there must not stop the tool.
ssize_t readStat(int dirfd, const char* relative, bool procfs, char* buffer) {
    int fd = ::openat(dirfd, relative, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (!procfs) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return -1;
        }
    }
    // The kernel hands over a stat file in one read; a read shorter than asked is its end,
    // which spares the read that would only say so.
    size_t total = 0;
    while (total < kStatLimit) {
        ssize_t n = ::read(fd, buffer + total, kStatLimit - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<size_t>(n);
        if (total < kStatLimit) break;
    }
    ::close(fd);
    return static_cast<ssize_t>(total);
}

void readProcesses(const std::string& root, long self, Pass& pass) {
    pass.clear();
    DIR* dir = opendir(root.c_str());
    if (!dir) return;
    int dirfd = ::dirfd(dir);
    struct statfs fs;
    bool procfs = ::fstatfs(dirfd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
    char buffer[kStatLimit];
    char relative[64];
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        auto pid = parseUnsigned(e->d_name);
        if (!pid || *pid > 1u << 30 || static_cast<long>(*pid) == self) continue;
        // The name is the pid's own digits (no leading zero), so the number gives it back.
        std::snprintf(relative, sizeof relative, "%lu/stat", static_cast<unsigned long>(*pid));
        ssize_t n = readStat(dirfd, relative, procfs, buffer);
        if (n < 0) continue;
        auto s = parseProcessStatView(std::string_view(buffer, static_cast<size_t>(n)));
        if (!s) continue;
        pass.entries.push_back({static_cast<long>(*pid), s->ticks, s->residentPages,
                                pass.names.size(), s->command.size()});
        pass.names.append(s->command);
    }
    closedir(dir);
    // The kernel lists processes by pid already; a fixture tree's folder may not.
    if (!std::is_sorted(pass.entries.begin(), pass.entries.end(),
                        [](const Entry& a, const Entry& b) { return a.pid < b.pid; }))
        std::sort(pass.entries.begin(), pass.entries.end(),
                  [](const Entry& a, const Entry& b) { return a.pid < b.pid; });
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
    readProcesses(root, self, before);
    timespec pause{0, static_cast<long>(kIntervalSeconds * 1e9)};
    nanosleep(&pause, nullptr);
    readProcesses(root, self, after);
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
