// What the network panel costs beside its floor on this machine, and the two ways Linux gives
// the same facts (names, up flag, 64-bit counters): the routing socket's link dump, and
// /proc/net/dev with each interface's flags file kept open. Each pair by turns, each call
// timed, so the ratios hold on a noisy machine. The floor is the cheaper of the two read bare:
// the kept-open files by one pread each, nothing parsed.
#include <benchmark/benchmark.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "bench/by_turns.h"
#include "network/network_panel.h"
#include "platform/linux/glib_clock.h"
#include "platform/linux/proc_net_links.h"
#include "platform/linux/rtnetlink_links.h"
#include "platform/posix_files.h"
#include "tests/support/test_machine.h"

using namespace vardle;
using namespace vardle::testing;

namespace {

// /proc/net/dev, then each interface's flags (and its type, which the panel doesn't need,
// for the cost of the complete set of facts), all kept open.
struct BareProcFiles {
    std::vector<std::unique_ptr<bench::BareFile>> files;
    explicit BareProcFiles(bool withType) {
        files.push_back(std::make_unique<bench::BareFile>("/proc/net/dev"));
        std::vector<linux_source::DevLine> lines;
        auto text = PosixFiles::readLimited("/proc/net/dev", 1 << 20);
        if (text) linux_source::parseNetDev(*text, lines);
        for (auto& l : lines) {
            std::string folder = "/sys/class/net/" + std::string(l.name);
            files.push_back(std::make_unique<bench::BareFile>(folder + "/flags"));
            if (withType) files.push_back(std::make_unique<bench::BareFile>(folder + "/type"));
        }
    }
    void read() {
        for (auto& f : files) benchmark::DoNotOptimize(f->read());
    }
};

// The routing socket's dump read bare: the request, then the datagrams until the end, into
// a buffer that is already there, nothing parsed.
struct BareDump {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    std::vector<char> buffer = std::vector<char>(64 * 1024);
    uint32_t sequence = 0;
    ~BareDump() { ::close(fd); }
    void read() {
        struct {
            nlmsghdr header;
            ifinfomsg info;
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = RTM_GETLINK;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = ++sequence;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        ::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel);
        for (;;) {
            ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) return;
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data());
                 NLMSG_OK(h, static_cast<uint32_t>(n)); h = NLMSG_NEXT(h, n))
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) return;
        }
    }
};

// The two sources as the panel calls them, by turns: the dump against the files.
void DumpBesideProcFiles(benchmark::State& state) {
    linux_source::NetlinkInterfaces dump;
    linux_source::ProcNetLinks files;
    bench::byTurns(
        state, [&] { benchmark::DoNotOptimize(files.linkRecords()); },
        [&] { benchmark::DoNotOptimize(dump.linkRecords()); });
}
BENCHMARK(DumpBesideProcFiles);

// The two read bare, by turns: the files (flags and type) against the dump.
void BareDumpBesideBareFiles(benchmark::State& state) {
    BareDump dump;
    BareProcFiles files(true);
    bench::byTurns(
        state, [&] { files.read(); }, [&] { dump.read(); });
}
BENCHMARK(BareDumpBesideBareFiles);

// The panel by turns with its floor: the files it reads, read bare.
void NetworkByTurns(benchmark::State& state) {
    linux_source::ProcNetLinks source;
    linux_source::GLibClock clock;
    vardNetwork network(source, clock);
    BareProcFiles floor(false);
    bench::byTurns(
        state, [&] { benchmark::DoNotOptimize(networkPanel(network, "0")); },
        [&] { floor.read(); });
}
BENCHMARK(NetworkByTurns);

struct Described {
    TempHome home;
    DescribedMachine machine{described(), home.path()};
    static Json described() {
        Json::Array links;
        links.push_back(Json(Json::Object{{"name", "lo"}}));
        for (int i = 0; i < 16; ++i)
            links.push_back(Json(Json::Object{{"name", "eth" + std::to_string(i)},
                                              {"in", int64_t{1} << (20 + i)},
                                              {"out", int64_t{1} << (10 + i)}}));
        return Json(Json::Object{{"network", Json::Object{{"links", Json(std::move(links))}}}});
    }
};

void FloorSixteenDescribedLinks(benchmark::State& state) {
    Described d;
    for (auto _ : state) benchmark::DoNotOptimize(d.machine.platform().interfaces->linkRecords());
}
BENCHMARK(FloorSixteenDescribedLinks);

void PanelSixteenDescribedLinks(benchmark::State& state) {
    Described d;
    vardNetwork network(*d.machine.platform().interfaces, *d.machine.platform().clock);
    for (auto _ : state) {
        d.machine.advance(1);
        benchmark::DoNotOptimize(networkPanel(network, "0"));
    }
}
BENCHMARK(PanelSixteenDescribedLinks);

}  // namespace

BENCHMARK_MAIN();
