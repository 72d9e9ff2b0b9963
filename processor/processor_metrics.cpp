#include "processor/processor_metrics.h"

#include "core/vardle_core.h"
#include "processor/vard_processor.h"

namespace vardle {

void processorMetrics(vardleCore& core, Metrics& out) {
    // The shares are those since the previous scrape's sample (since boot at the first).
    if (core.processor().updateProcessor()) {
        const auto& shares = core.processor().allProcessorShares();
        for (auto [mode, field] : {std::pair{"user", &ProcessorShares::user},
                                   {"system", &ProcessorShares::system},
                                   {"nice", &ProcessorShares::nice}}) {
            MetricFamily f{std::string("vardle_processor_") + mode + "_ratio",
                           MetricFamily::Type::Gauge,
                           "ratio",
                           std::string("Share of time in ") + mode +
                               " mode since the previous scrape, per processor.",
                           {}};
            for (size_t i = 0; i < shares.size(); ++i)
                f.samples.push_back(
                    {{{"processor", std::to_string(i)}}, floatValue(shares[i].*field / 100.0f)});
            out.push_back(std::move(f));
        }
    }
    const Platform& p = core.platform();
    if (auto load = p.hostStatistics->loadAverage())
        out.push_back(gauge("vardle_load1", "", "The load average over the last minute.", *load));
    if (auto hz = p.kernelValues->cpuFrequencyMax())
        out.push_back(gauge("vardle_processor_max_frequency_hertz", "hertz",
                            "The processors' highest clock.", static_cast<double>(*hz)));
    if (auto boot = p.kernelValues->bootTime(); boot && *boot > 0)
        out.push_back(gauge("vardle_boot_time_seconds", "seconds",
                            "When the machine started, in seconds since 1970.",
                            static_cast<double>(*boot)));
}

}  // namespace vardle
