// The processor and memory panels of the real machine on /proc and /sys trees whose files are
// missing, empty, truncated, huge, garbage, folders or FIFOs, as --proc and --sys give them:
// each panel answers, at once, with its failure values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>

#include "core/vardle_core.h"
#include "platform/linux/linux_machine.h"
#include "platform/posix_files.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using vardle::testing::RecordedEvents;
using vardle::testing::RecordingPage;
using vardle::testing::TempHome;

// A sound two-processor machine; each case puts its fault into every file.
const std::map<std::string, std::string> kSound = {
    {"proc/stat",
     "cpu  200 0 100 1700\ncpu0 100 0 50 850 0 0 0 0 0 0\ncpu1 100 0 50 850 0 0 0 0 0 0\n"
     "intr 1 0 0\nbtime 1797620005\n"},
    {"proc/loadavg", "0.52 0.58 0.59 1/389 12345\n"},
    {"proc/meminfo",
     "MemTotal:  4096000 kB\nMemFree:  1024000 kB\nActive:  1024000 kB\n"
     "Inactive:  1024000 kB\n"},
    {"proc/swaps", "Filename Type Size Used Priority\n/swapfile file 1048576 0 -2\n"},
    {"proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2400.000\n"},
    {"sys/devices/system/cpu/online", "0-1\n"},
    {"sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n"},
};

// The same files cut short: each loses what its reader needs.
const std::map<std::string, std::string> kTruncated = {
    {"proc/stat", "cpu  200 0 100 1700\ncpu0 100 0"},
    {"proc/loadavg", ""},
    {"proc/meminfo", "MemTotal:  4096000 kB\nMemFree:  10"},
    {"proc/swaps", "Filename Type Si"},
    {"proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: "},
    {"sys/devices/system/cpu/online", "0-"},
    {"sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "36"},
};

enum class Fault { Missing, Empty, Truncated, Garbage, HugeGarbage, Folder, Fifo };

struct Case {
    const char* name;
    Fault fault;
};

void put(PosixFiles& files, const std::string& root, const std::string& rel,
         const std::function<void(const std::string&)>& make) {
    std::string path = root;
    std::string_view rest = rel;
    for (size_t slash; (slash = rest.find('/')) != std::string_view::npos;) {
        path = joinPath(path, rest.substr(0, slash));
        files.createDirectory(path);
        rest.remove_prefix(slash + 1);
    }
    make(joinPath(path, rest));
}

struct FaultyMachine {
    TempHome home;
    PosixFiles files{home.path()};
    RecordedEvents events;
    RecordingPage page;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<vardleCore> core;

    explicit FaultyMachine(Fault fault) {
        std::string huge(3 << 20, '\xff');  // past every reader's limit, all garbage
        for (const auto& file : kSound) {
            const std::string& rel = file.first;
            put(files, home.path(), rel, [&](const std::string& path) {
                switch (fault) {
                    case Fault::Missing:
                        break;
                    case Fault::Empty:
                        files.write(path, "", false);
                        break;
                    case Fault::Truncated:
                        files.write(path, kTruncated.at(rel), false);
                        break;
                    case Fault::Garbage:
                        files.write(path, "\x01\x02 :: -1e999 \xfe\n\n\tcpu0 x y z w\nbtime x\n",
                                    false);
                        break;
                    case Fault::HugeGarbage:
                        files.write(path, huge, false);
                        break;
                    case Fault::Folder:
                        files.createDirectory(path);
                        break;
                    case Fault::Fifo:
                        mkfifo(path.c_str(), 0600);
                        break;
                }
            });
        }
        LinuxOptions o;
        o.procRoot = home / "proc";
        o.sysRoot = home / "sys";
        o.home = home / "home";
        files.createDirectory(o.home);
        o.bundlePath = home / "nowhere.bundle";
        o.bundleIdentifier = "org.vardle.vardleCore";
        machine = makeLinuxMachine(o, events);
        machine->platform().widgetLayer = &page;
        core = vardleCore::initWithWebView(machine->platform(), &page);
    }

    ScriptValue call(const char* name, const ScriptValue::Array& args = {}) {
        bool known = false;
        return core->invoke(name, args, known);
    }
};

std::vector<std::string> texts(const ScriptValue& v) {
    std::vector<std::string> out;
    if (!v.isArray()) return out;
    for (const auto& e : v.array()) out.push_back(e.isString() ? e.string() : "<not a text>");
    return out;
}

const std::vector<std::string> kProcessorFailure = {
    "0%", "0%",   "0%",    "0%",    "0%",  "Images/ProcessorBarsMedium/0.png",
    "0",  "0.00", "00:00", "00:00", "??Hz"};
const std::vector<std::string> kMemoryFailure = {"0M",  "0M",  "0M",  "0M",  "0M", "0px",
                                                 "0px", "2px", "0px", "2px", "0%"};

TEST(ProcFaults, EveryPanelAnswersAtOnceWithItsFailureValues) {
    const Case cases[] = {
        {"missing", Fault::Missing},
        {"empty", Fault::Empty},
        {"truncated", Fault::Truncated},
        {"garbage", Fault::Garbage},
        {"huge garbage", Fault::HugeGarbage},
        {"folders", Fault::Folder},
        {"FIFOs", Fault::Fifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyMachine m(c.fault);
        // A reader that waited on a FIFO would hang here, which the test's time limit catches.
        EXPECT_EQ(m.call("getProcessorCount").number(), 0);
        for (int i = 0; i < 3; ++i) {  // again and again: the kept-open files stay unread
            EXPECT_EQ(texts(m.call("updateProcessor_", {ScriptValue(0)})), kProcessorFailure);
            EXPECT_EQ(texts(m.call("updateMemory_", {ScriptValue(true)})), kMemoryFailure);
        }
    }
}

// The sound tree answers with its figures, and a file that appears, vanishes or is replaced
// while the files are kept open is followed: its readings come from what the path holds now.
TEST(ProcFaults, KeptOpenFilesFollowTheirPaths) {
    FaultyMachine m(Fault::Missing);
    EXPECT_EQ(texts(m.call("updateMemory_", {ScriptValue(true)})), kMemoryFailure);
    for (const auto& file : kSound) {
        const std::string& sound = file.second;
        put(m.files, m.home.path(), file.first,
            [&](const std::string& path) { m.files.write(path, sound, true); });
    }
    EXPECT_EQ(m.call("getProcessorCount").number(), 2);
    const std::vector<std::string> memory = {"0.98G", "0.98G", "0.98G", "0.98G", "1.00G", "19px",
                                             "19px",  "21px",  "19px",  "40px",  "50%"};
    EXPECT_EQ(texts(m.call("updateMemory_", {ScriptValue(true)})), memory);
    auto processor = texts(m.call("updateProcessor_", {ScriptValue(0)}));
    ASSERT_EQ(processor.size(), 11u);
    EXPECT_EQ(processor[7], "0.52");
    EXPECT_EQ(processor[10], "3.6GHz");
    // Replaced by a rename, as a tool that rewrites the tree does: the new text is read.
    m.files.write(m.home / "proc/meminfo",
                  "MemTotal:  8192000 kB\nMemFree:  5120000 kB\nActive:  1024000 kB\n"
                  "Inactive:  1024000 kB\n",
                  true);
    EXPECT_EQ(texts(m.call("updateMemory_", {ScriptValue(false)}))[0], "4.88G");
    // Removed: the panel shows the last good reading, as after any failed one.
    ASSERT_TRUE(m.files.removeTree(m.home / "proc/meminfo"));
    EXPECT_EQ(texts(m.call("updateMemory_", {ScriptValue(false)}))[0], "4.88G");
    ASSERT_TRUE(m.files.removeTree(m.home / "proc/loadavg"));
    EXPECT_EQ(texts(m.call("updateProcessor_", {ScriptValue(0)}))[7], "0.00");
}

}  // namespace
}  // namespace vardle
