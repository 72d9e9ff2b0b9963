/*
 * Appends the processor area's metrics to out, reading the platform anew on each call. The
 * processor times and the load averages each report first whether the reading succeeded, and add
 * figures when there are some. The clock and the boot time are left out when unknown. No reading
 * depends on another, so one that fails leaves the rest in place.
 */
#include "processor/processor_metrics.h"

#include "core/vardle_core.h"
#include "processor/vard_processor.h"

namespace vardle {

void processorMetrics(vardleCore& core, Metrics& out) {
    const Platform& p = core.platform();
    // Counters since boot straight from the kernel, with nothing kept between scrapes: any
    // number of scrapers read the same figures and rate() takes the share over their window.
    auto times = p.hostStatistics->processorTimes();
    // Pushed before the check, so that a failed reading shows up as a failure and not merely as
    // missing figures.
    out.push_back(collectorSuccess("cpu", times.has_value()));
    if (times) {
        MetricFamily f{"vardle_cpu_seconds",
                       MetricFamily::Type::Counter,
                       "seconds",
                       "Seconds the processors spent in each mode.",
                       {}};
        // A double, which keeps fractions in the division below: 250 ticks at 100 a second are 2.5
        // seconds.
        double tick = times->ticksPerSecond;
        for (const ProcessorModeTicks& t : times->processors) {
            std::string cpu = std::to_string(t.cpu);
            // Gives eight samples a processor, told apart by the mode label. The first pair names
            // its type for the bare braces after it.
            for (auto [mode, ticks] : {std::pair{"user", t.user},
                                       {"nice", t.nice},
                                       {"system", t.system},
                                       {"idle", t.idle},
                                       {"iowait", t.iowait},
                                       {"irq", t.irq},
                                       {"softirq", t.softirq},
                                       {"steal", t.steal}})
                f.samples.push_back(
                    {{{"cpu", cpu}, {"mode", mode}}, static_cast<double>(ticks) / tick});
        }
        // Pushed once, after the loop: the samples of all processors belong to one family.
        out.push_back(std::move(f));
    }
    auto loads = p.hostStatistics->loadAverages();
    // Speaks for the three averages together; the one-minute fallback below doesn't change it.
    out.push_back(collectorSuccess("loadavg", loads.has_value()));
    if (loads) {
        out.push_back(
            gauge("vardle_load1", "", "The load average over the last minute.", loads->one));
        out.push_back(
            gauge("vardle_load5", "", "The load average over the last 5 minutes.", loads->five));
        out.push_back(gauge("vardle_load15", "", "The load average over the last 15 minutes.",
                            loads->fifteen));
    } else if (auto load = p.hostStatistics->loadAverage()) {
        // A system that gives the one-minute average alone.
        out.push_back(gauge("vardle_load1", "", "The load average over the last minute.", *load));
    }
    if (auto hz = p.kernelValues->cpuFrequencyMax())
        out.push_back(gauge("vardle_cpu_frequency_max_hertz", "hertz",
                            "The processors' highest clock.", static_cast<double>(*hz)));
    // Zero or less is no usable start time, so the metric is left out rather than given as 1970.
    if (auto boot = p.kernelValues->bootTime(); boot && *boot > 0)
        out.push_back(gauge("vardle_boot_time_seconds", "seconds",
                            "When the machine started, in seconds since 1970.",
                            static_cast<double>(*boot)));
}

}  // namespace vardle
