#include "platform/linux/spawned_processes.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

TEST_F(ToolTest, ListsEveryProcessThisOneIncluded) {
    SpawnedProcesses processes(tool, events);
    std::optional<std::string> output;
    ASSERT_NE(processes.startProcessList('r', [&](std::string out) { output = std::move(out); }),
              0u);
    ASSERT_TRUE(runUntil([&] { return output.has_value(); }));
    auto lines = splitLines(*output);
    ASSERT_GT(lines.size(), 2u);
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

}  // namespace
}  // namespace vardle::linux_source
