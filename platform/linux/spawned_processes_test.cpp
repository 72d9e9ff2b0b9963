#include "platform/linux/spawned_processes.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/linux/glib_clock.h"
#include "platform/linux/proc_host_statistics.h"
#include "platform/linux/proc_text.h"
#include "platform/linux/sysfs_kernel_values.h"
#include "platform/posix_files.h"
#include "processor/vard_processor.h"
#include "tests/support/test_machine.h"

namespace vardle::linux_source {
namespace {

using vardle::testing::RecordedEvents;

// The process-status tool as the build puts it into the bundle, beside this test binary.
std::string toolPath() {
    auto self = g_file_read_link("/proc/self/exe", nullptr);
    std::string dir = deleteLastPathComponent(self ? self : "");
    g_free(self);
    return joinPath(dir, "bundle/vardleCore.bundle/Contents/Linux/vardle-ps");
}

// Runs the main loop until done holds, for at most the bound.
template <typename F>
bool runUntil(F done, std::chrono::seconds bound = std::chrono::seconds(30)) {
    auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string ownCommand() {
    auto comm = PosixFiles::readLimited("/proc/self/comm", 64).value_or("");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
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

// The tool prints the header and the 19 busiest processes, as many lines as the host reads.
// This process keeps two threads spinning while the tool measures, so it is among them.
TEST_F(ToolTest, ListsTheBusiestProcessesThisBusyOneIncluded) {
    SpawnedProcesses processes(tool, events);
    std::optional<std::string> output;
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinning;
    for (int i = 0; i < 2; ++i)
        spinning.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    uint64_t id =
        processes.startProcessList('r', [&](std::string out) { output = std::move(out); });
    bool done = id != 0 && runUntil([&] { return output.has_value(); });
    stop = true;
    for (auto& t : spinning) t.join();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(done);
    auto lines = splitLines(*output);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_LE(lines.size(), 20u);
    EXPECT_EQ(lines[0], " %CPU   PID    RSS COMMAND");
    // This test process is listed with its pid, a resident size and its name.
    std::string pid = std::to_string(getpid());
    bool found = false;
    for (auto line : lines) {
        auto f = splitFields(line);
        if (f.size() == 4 && f[1] == pid) {
            found = true;
            EXPECT_GT(parseUnsigned(f[2]).value_or(0), 0u) << line;
            EXPECT_EQ(f[3], ownCommand()) << line;
        }
    }
    EXPECT_TRUE(found) << *output;
    EXPECT_EQ(processes.inFlight(), 0u);
    ASSERT_EQ(events.seen.size(), 1u);
    EXPECT_NE(events.seen[0].find("\"started\":true"), std::string::npos) << events.seen[0];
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
    ASSERT_TRUE(runUntil([&] { return processes.applicationName(pid) == "Sleeper"; },
                         std::chrono::seconds(20)));
    // The whole command line, its arguments joined by blanks.
    EXPECT_EQ(processes.commandLine(pid), "sleep 30");
    EXPECT_FALSE(processes.commandLine(0));
    EXPECT_FALSE(processes.commandLine(INT32_MAX));     // no such process
    EXPECT_FALSE(processes.applicationName(getpid()));  // this test is no installed application
    EXPECT_FALSE(processes.applicationName(0));
    ASSERT_TRUE(entry("Sleeper Renamed"));
    EXPECT_TRUE(runUntil([&] { return processes.applicationName(pid) == "Sleeper Renamed"; },
                         std::chrono::seconds(20)));
    g_subprocess_force_exit(sleeper);
    g_object_unref(sleeper);
}

}  // namespace
}  // namespace vardle::linux_source
