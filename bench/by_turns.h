// A panel and its floor called by turns, each call timed, the order swapped every time: on a
// shared machine whose load changes from one second to the next, the ratio of two figures
// taken call by call is what holds. Each call is timed twice: on the wall clock, and in the
// processor time of the whole process (every thread, so a hand-over to a worker is counted
// with the worker's share). Counters: ours_ns, floor_ns (wall), ours_cpu_ns, floor_cpu_ns.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace vardle::bench {

inline double processNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

inline double threadNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// withWorker: for a panel whose worker runs on after the call returns (it reads ahead for the
// next call), so that its time taken by turns could land in the floor's call or between
// calls. Each call is then timed in the calling thread's own processor time, and every other
// thread's time over the whole run (the process's less the calling thread's) is the panel's:
// none of the worker's wake-ups or readings is left out, and the floor, which has no thread,
// is charged for none of them (counter worker_cpu_ns: that share, a call).
template <typename Panel, typename Floor>
void byTurns(benchmark::State& state, Panel panel, Floor floor, bool withWorker = false) {
    using Clock = std::chrono::steady_clock;
    auto cpuNs = withWorker ? threadNs : processNs;
    Clock::duration ours{}, bare{};
    double oursCpu = 0, bareCpu = 0;
    bool floorFirst = false;
    double process0 = processNs(), thread0 = threadNs();
    for (auto _ : state) {
        floorFirst = !floorFirst;
        double c0 = cpuNs();
        auto t0 = Clock::now();
        if (floorFirst)
            floor();
        else
            panel();
        auto t1 = Clock::now();
        double c1 = cpuNs();
        if (floorFirst)
            panel();
        else
            floor();
        auto t2 = Clock::now();
        double c2 = cpuNs();
        (floorFirst ? bare : ours) += t1 - t0;
        (floorFirst ? ours : bare) += t2 - t1;
        (floorFirst ? bareCpu : oursCpu) += c1 - c0;
        (floorFirst ? oursCpu : bareCpu) += c2 - c1;
    }
    double others = withWorker ? (processNs() - process0) - (threadNs() - thread0) : 0;
    double n = static_cast<double>(state.iterations());
    auto perCall = [&](Clock::duration d) {
        return std::chrono::duration<double, std::nano>(d).count() / n;
    };
    state.counters["ours_ns"] = perCall(ours);
    state.counters["floor_ns"] = perCall(bare);
    state.counters["ours_cpu_ns"] = (oursCpu + others) / n;
    state.counters["floor_cpu_ns"] = bareCpu / n;
    if (withWorker) state.counters["worker_cpu_ns"] = others / n;
}

// The floor's reader: a descriptor opened once, each reading one pread from offset 0 (and the
// empty one that says the text ended) into a buffer that is there already, nothing parsed.
class BareFile {
  public:
    explicit BareFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~BareFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    BareFile(const BareFile&) = delete;
    BareFile& operator=(const BareFile&) = delete;
    size_t read() {
        size_t total = 0;
        while (true) {
            ssize_t n =
                ::pread(fd_, buffer_ + total, sizeof buffer_ - total, static_cast<off_t>(total));
            if (n <= 0) break;
            total += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(buffer_);
        return total;
    }

  private:
    int fd_;
    char buffer_[1 << 17];
};

}  // namespace vardle::bench
