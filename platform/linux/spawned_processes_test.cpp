#include "platform/linux/spawned_processes.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/glib_clock.h"
#include "platform/linux/linux_machine.h"
#include "platform/linux/proc_host_statistics.h"
#include "platform/linux/proc_text.h"
#include "platform/linux/sysfs_kernel_values.h"
#include "platform/posix_files.h"
#include "processor/vard_processor.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace vardle::linux_source {
namespace {

using vardle::testing::RecordedEvents;
using vardle::testing::runUntil;
using vardle::testing::TempHome;

// The process-status tool as the build puts it into the bundle, beside this test binary.
std::string toolPath() {
    auto self = g_file_read_link("/proc/self/exe", nullptr);
    std::string dir = deleteLastPathComponent(self ? self : "");
    g_free(self);
    return joinPath(dir, "bundle/vardleCore.bundle/Contents/Linux/vardle-ps");
}

class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tool = toolPath();
        ASSERT_TRUE(g_file_test(tool.c_str(), G_FILE_TEST_IS_EXECUTABLE))
            << tool << " is missing: build the vardle-ps target";
    }
    std::string tool;
    RecordedEvents events;
};

// On this machine the tool prints the header and at most the 19 busiest processes, as many
// lines as the host reads, the busiest first. Which processes those are depends on whatever
// else runs here, so only the shape is checked; the order is checked on a fixture tree below.
TEST_F(ToolTest, ListsTheBusiestProcessesOfThisMachine) {
    SpawnedProcesses processes(tool, events);
    std::optional<std::string> output;
    uint64_t id =
        processes.startProcessList('r', [&](std::string out) { output = std::move(out); });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(runUntil([&] { return output.has_value(); }));
    auto lines = splitLines(*output);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_LE(lines.size(), 20u);
    EXPECT_EQ(lines[0], " %CPU   PID    RSS COMMAND");
    double previous = 1e9;
    for (size_t i = 1; i < lines.size(); ++i) {
        auto f = splitFields(lines[i]);
        ASSERT_GE(f.size(), 4u) << lines[i];
        double percent = std::stod(std::string(f[0]));
        EXPECT_LE(percent, previous) << *output;
        previous = percent;
        EXPECT_TRUE(parseUnsigned(f[1])) << lines[i];
        EXPECT_TRUE(parseUnsigned(f[2])) << lines[i];
    }
    EXPECT_EQ(processes.inFlight(), 0u);
    ASSERT_EQ(events.seen.size(), 1u);
    EXPECT_NE(events.seen[0].find("\"started\":true"), std::string::npos) << events.seen[0];
}

// A fixture /proc tree of 25 idle processes. Its pids lie beyond any the kernel hands out, so
// none is the tool's own.
struct ProcTree {
    static constexpr long kFirst = 5000000;
    static constexpr int kCount = 25;
    TempHome home;
    PosixFiles files{home.path()};
    std::string root = home / "proc";
    ProcTree() {
        files.createDirectory(root);
        for (int i = 0; i < kCount; ++i) {
            files.createDirectory(dir(kFirst + i));
            put(kFirst + i, "idle" + std::to_string(i), 100);
        }
    }
    std::string dir(long pid) const { return joinPath(root, std::to_string(pid)); }
    // Resident pages grow with the pid, so by memory the last is the largest.
    bool put(long pid, const std::string& command, uint64_t ticks) {
        std::string line = std::to_string(pid) + " (" + command + ") S 1 1 1 0 -1 0 0 0 0 0 " +
                           std::to_string(ticks) + " 0 0 0 20 0 1 0 100 1000000 " +
                           std::to_string(pid - kFirst + 10) + "\n";
        return files.write(joinPath(dir(pid), "stat"), line, true);
    }
    static std::string pidOf(std::string_view line) {
        auto f = splitFields(line);
        return f.size() == 4 ? std::string(f[1]) : "";
    }
};

// One process of the tree gets busy between the tool's two passes: the test sees the tool's
// first read of its stat file end (inotify) and then advances its ticks, so it leads the list
// however busy this machine is. Should this process be held off so long that the tool's second
// pass comes first, the events say so and the run is made again.
TEST_F(ToolTest, ListsTheProcessThatGotBusyBetweenItsPassesFirst) {
    ProcTree tree;
    const long busy = ProcTree::kFirst + 7;
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        inotify_add_watch(watch, tree.dir(busy).c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_MOVED_TO),
        0);
    std::optional<std::string> output;
    bool advancedInTime = false;
    for (int attempt = 0; attempt < 5 && !advancedInTime; ++attempt) {
        uint64_t ticks = 1000 * static_cast<uint64_t>(attempt + 1);
        ASSERT_TRUE(tree.put(busy, "spinner", ticks));
        alignas(inotify_event) char buffer[4096];
        while (::read(watch, buffer, sizeof buffer) > 0) {
        }
        int opens = 0;
        bool advanced = false, moved = false;
        SpawnedProcesses processes(tool, events, tree.root);
        output.reset();
        ASSERT_NE(processes.startProcessList('r', [&](std::string out) { output = out; }), 0u);
        ASSERT_TRUE(runUntil([&] {
            ssize_t n;
            while ((n = ::read(watch, buffer, sizeof buffer)) > 0) {
                for (char* at = buffer; at < buffer + n;) {
                    auto* e = reinterpret_cast<inotify_event*>(at);
                    at += sizeof(inotify_event) + e->len;
                    if (e->len == 0 || std::string_view(e->name) != "stat") continue;
                    if (e->mask & IN_MOVED_TO) moved = true;
                    if ((e->mask & IN_OPEN) && !moved) ++opens;
                    if ((e->mask & IN_CLOSE_NOWRITE) && !advanced) {
                        advanced = true;  // half a second of ticks: busy all the interval
                        EXPECT_TRUE(tree.put(busy, "spinner", ticks + 50));
                    }
                }
            }
            return output.has_value();
        }));
        advancedInTime = advanced && opens == 1;
    }
    ::close(watch);
    ASSERT_TRUE(advancedInTime) << "the tool's second pass came before the advance five times";
    auto lines = splitLines(*output);
    ASSERT_EQ(lines.size(), 20u) << *output;
    auto first = splitFields(lines[1]);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[1], std::to_string(busy));
    EXPECT_EQ(first[3], "spinner");
    EXPECT_GT(std::stod(std::string(first[0])), 0.0) << *output;
    // The idle ones follow by pid, as the kernel lists them.
    long expected = ProcTree::kFirst;
    for (size_t i = 2; i < lines.size(); ++i, ++expected) {
        if (expected == busy) ++expected;
        EXPECT_EQ(ProcTree::pidOf(lines[i]), std::to_string(expected)) << *output;
        EXPECT_EQ(lines[i].substr(0, 5), "  0.0") << lines[i];
    }
}

// The real machine's process list reads the tree it was given (--proc), not this machine's:
// by memory, the tree's largest processes in order.
TEST_F(ToolTest, TheMachineListsTheProcessesOfItsProcTree) {
    ProcTree tree;
    LinuxOptions o;
    o.procRoot = tree.root;
    o.sysRoot = tree.home / "sys";
    o.home = tree.home.path();
    o.bundlePath = deleteLastPathComponent(deleteLastPathComponent(deleteLastPathComponent(tool)));
    o.bundleIdentifier = "org.vardle.vardleCore";
    auto machine = makeLinuxMachine(o, events);
    std::optional<std::string> output;
    ASSERT_NE(machine->platform().processes->startProcessList(
                  'm', [&](std::string out) { output = std::move(out); }),
              0u);
    ASSERT_TRUE(runUntil([&] { return output.has_value(); }));
    auto lines = splitLines(*output);
    ASSERT_EQ(lines.size(), 20u) << *output;
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(ProcTree::pidOf(lines[i]), std::to_string(ProcTree::kFirst + 25 - i)) << *output;
}

// The page's way down: the sampler starts the real tool and a list reaches its delegate.
TEST_F(ToolTest, DeliversAListToTheSamplersDelegate) {
    struct Delegate : ProcessListDelegate {
        void takeProcessesList(ScriptValue::Array list) override { lists.push_back(list); }
        std::vector<ScriptValue::Array> lists;
    } delegate;
    ProcHostStatistics host("/proc");
    SysfsKernelValues kernel("/proc", "/sys");
    GLibClock clock;
    SpawnedProcesses processes(tool, events);
    vardProcessor processor(host, kernel, clock, processes);
    ASSERT_TRUE(processor.getProcessListWithDelegate(&delegate, 'm'));
    ASSERT_TRUE(runUntil([&] { return !delegate.lists.empty(); }));
    ASSERT_EQ(delegate.lists.size(), 1u);
    const auto& list = delegate.lists[0];
    ASSERT_FALSE(list.empty());
    EXPECT_LE(list.size(), 12u);
    for (auto& entry : list) {
        const auto& e = entry.array();
        ASSERT_EQ(e.size(), 4u);
        EXPECT_TRUE(e[0].isString());
        EXPECT_NE(e[2].number(), static_cast<double>(getpid()));  // never the own process
    }
    // By resident memory: the largest first.
    EXPECT_GE(list.front().array()[3].number(), list.back().array()[3].number());
}

TEST_F(ToolTest, StartsNoMoreThanTheCapAtOnce) {
    SpawnedProcesses processes(tool, events);
    int delivered = 0;
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < SpawnedProcesses::kMaxInFlight; ++i) {
        ids.push_back(processes.startProcessList('r', [&](std::string) { ++delivered; }));
        EXPECT_NE(ids.back(), 0u) << i;
    }
    EXPECT_EQ(processes.inFlight(), SpawnedProcesses::kMaxInFlight);
    // Past the cap: nothing starts, and the request says so.
    bool ran = false;
    EXPECT_EQ(processes.startProcessList('r', [&](std::string) { ran = true; }), 0u);
    ASSERT_EQ(events.seen.size(), SpawnedProcesses::kMaxInFlight + 1);
    EXPECT_NE(events.seen.back().find("\"busy\":true"), std::string::npos) << events.seen.back();
    EXPECT_NE(events.seen.back().find("\"started\":false"), std::string::npos);
    // A cancelled request frees its place at once.
    processes.cancel(ids.back());
    uint64_t again = processes.startProcessList('r', [&](std::string) { ++delivered; });
    EXPECT_NE(again, 0u);
    ASSERT_TRUE(runUntil([&] { return processes.inFlight() == 0; }));
    EXPECT_EQ(delivered, static_cast<int>(SpawnedProcesses::kMaxInFlight));
    EXPECT_FALSE(ran);
    // Once they are done the next one starts.
    bool next = false;
    EXPECT_NE(processes.startProcessList('r', [&](std::string) { next = true; }), 0u);
    ASSERT_TRUE(runUntil([&] { return next; }));
}

// A tool that is missing or can't be run starts nothing: the request answers 0, says so, and
// never delivers.
TEST(SpawnedProcesses, AToolThatCantRunStartsNothing) {
    vardle::testing::TempHome home;
    PosixFiles files(home.path());
    ASSERT_TRUE(files.write(home / "not-a-program", "text", false));
    for (std::string tool : {home / "nowhere", home / "not-a-program", home.path()}) {
        RecordedEvents events;
        SpawnedProcesses processes(tool, events);
        bool ran = false;
        EXPECT_EQ(processes.startProcessList('r', [&](std::string) { ran = true; }), 0u) << tool;
        EXPECT_EQ(processes.inFlight(), 0u);
        ASSERT_EQ(events.seen.size(), 1u);
        EXPECT_NE(events.seen[0].find("\"started\":false"), std::string::npos) << events.seen[0];
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_FALSE(ran);
    }
}

// The installed applications this binary sees include a data folder of its own, first in
// the order, set before any test runs: GIO reads the folders once, at its first listing of
// the entries. The system's folders stay (the settings schemas are found there).
struct OwnDataFolders {
    vardle::testing::TempHome home;
    OwnDataFolders() {
        PosixFiles files(home.path());
        files.createDirectory(home / "data");
        files.createDirectory(home / "data/applications");
        g_setenv("XDG_DATA_HOME", (home / "data").c_str(), TRUE);
    }
};
const OwnDataFolders& ownDataFolders() {
    static OwnDataFolders folders;
    return folders;
}
[[maybe_unused]] const OwnDataFolders& setAtLoad = ownDataFolders();

// Application names come from a table of the installed entries, built once and built again
// when GIO says the entries changed.
TEST(ApplicationNames, ComeFromTheInstalledEntriesAndFollowTheirChanges) {
    const auto& home = ownDataFolders().home;
    PosixFiles files(home.path());
    auto entry = [&](const std::string& name) {
        return files.write(home / "data/applications/org.vardle.Sleeper.desktop",
                           "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=sleep 30\n",
                           true);
    };
    ASSERT_TRUE(entry("Sleeper"));
    const gchar* argv[] = {"sleep", "30", nullptr};
    GSubprocess* sleeper = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr);
    ASSERT_TRUE(sleeper);
    int64_t pid = std::stoll(g_subprocess_get_identifier(sleeper));
    RecordedEvents events;
    SpawnedProcesses processes(toolPath(), events);
    // The exe link names the program once the child has started it.
    ASSERT_TRUE(runUntil([&] { return processes.applicationName(pid) == "Sleeper"; }));
    // The whole command line, its arguments joined by blanks.
    EXPECT_EQ(processes.commandLine(pid), "sleep 30");
    EXPECT_FALSE(processes.commandLine(0));
    EXPECT_FALSE(processes.commandLine(INT32_MAX));     // no such process
    EXPECT_FALSE(processes.applicationName(getpid()));  // this test is no installed application
    EXPECT_FALSE(processes.applicationName(0));
    ASSERT_TRUE(entry("Sleeper Renamed"));
    EXPECT_TRUE(runUntil([&] { return processes.applicationName(pid) == "Sleeper Renamed"; }));
    g_subprocess_force_exit(sleeper);
    g_object_unref(sleeper);
}

}  // namespace
}  // namespace vardle::linux_source
