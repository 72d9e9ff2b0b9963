/*
 * Turns the sampler's figures into the texts of the processor view. processorPanel takes a sample
 * first, then reads up to two units, clamps their shares and writes eleven texts in a fixed order,
 * which is how the page tells them apart. allProcessorsUsage reads the stored shares without
 * sampling, so it has to follow a sample to be current.
 */
#include "processor/processor_panel.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "format/fixed_text.h"

namespace vardle {

namespace {

float clamp100(float v) {
    return v < 0 ? 0 : v > 100 ? 100 : v;
}

std::string percent(float v) {
    return fixedText(static_cast<double>(v), 0, "%");
}

std::string barImage(float total) {
    // Spreads 0 to 100 percent over the images 0 to 11: 45 gives 4.95 and image 5, 77 gives 8.47
    // and image 8. The limits below are needed because the total can lie above 100.
    double step = static_cast<double>(total) * 0.11;
    if (step < 0) step = 0;
    if (step > 11) step = 11;
    return "Images/ProcessorBarsMedium/" + fixedText(step, 0, ".png");
}

struct Unit {
    float user = 0;
    float system = 0;  // system and nice: nice counts as system load
    // Each part is clamped on its own, so this can reach 200.
    float total() const { return user + system; }
};

Unit unitAt(const vardProcessor& p, int32_t index) {
    return {clamp100(p.getProcessorUsageUser(index)),
            clamp100(p.getProcessorUsageSystem(index) + p.getProcessorUsageNice(index))};
}

// The mean over the units. Before any unit has been counted there is nothing to average and
// the mean reads 0.
float mean(float sum, int32_t units) {
    return units == 0 ? 0.0f : sum / static_cast<float>(units);
}

std::string uptimeShort(int32_t days) {
    return std::to_string(days) + "d";
}

}  // namespace

ScriptValue::Array processorPanel(vardProcessor& processor, int32_t processorCount) {
    processor.updateProcessor();  // after a refused sample the previous shares are shown
    Unit a = unitAt(processor, 0);
    // With any other count the second unit stays at zero and adds nothing to the sums below.
    Unit b = processorCount == 2 ? unitAt(processor, 1) : Unit{};
    float totalA = a.total(), totalB = b.total();
    float clampedA = clamp100(totalA), clampedB = clamp100(totalB);

    int32_t u = processor.getProcessorUptime();
    // Whole divisions drop the remainder: 3661 seconds are 61 minutes, 1 hour and 0 days, shown as
    // "01:01".
    int32_t m = u / 60, h = m / 60, d = h / 24;
    std::string shortUptime, longUptime;
    if (d == 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d:%02d", h % 24, m % 60);
        shortUptime = longUptime = buf;
    } else {
        shortUptime = uptimeShort(d);
        longUptime = std::to_string(d) + (d == 1 ? " day" : " days");
    }

    char load[64];
    // The largest float has 39 digits before the point, so the buffer holds every value.
    std::snprintf(load, sizeof load, "%.2f", static_cast<double>(processor.getProcessorLoad()));

    int32_t f = processor.getProcessorFrequencyMHz();
    std::string clock = "??Hz";
    // Below 1000 MHz, which includes the 0 of an unknown clock, the placeholder stays.
    if (f >= 1000) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1fGHz",
                      static_cast<double>(static_cast<float>(f) / 1000.0f));
        clock = buf;
    }

    // Built in place: an initializer list would copy every text once more.
    ScriptValue::Array out;
    out.reserve(11);
    // Averages the clamped totals: units at 110 and 30 percent give (100 + 30) / 2 = 65.
    out.emplace_back(percent(mean(clampedA + clampedB, processorCount)));
    out.emplace_back(percent(clampedA));
    out.emplace_back(percent(clampedB));
    // This mean and the next use the parts before the total is clamped, so together they can
    // exceed the first text.
    out.emplace_back(percent(mean(a.user + b.user, processorCount)));
    out.emplace_back(percent(mean(a.system + b.system, processorCount)));
    out.emplace_back(barImage(totalA));
    // The plain "0" means there is no second unit; an idle one gives the path of image 0.
    out.emplace_back(processorCount == 2 ? barImage(totalB) : std::string("0"));
    out.emplace_back(std::string(load));
    out.emplace_back(std::move(shortUptime));
    out.emplace_back(std::move(longUptime));
    out.emplace_back(std::move(clock));
    return out;
}

ScriptValue::Array allProcessorsUsage(const vardProcessor& processor) {
    ScriptValue::Array all;
    // The shares go out as stored: not clamped, not grouped into units, and with nice apart from
    // system.
    for (const ProcessorShares& s : processor.allProcessorShares())
        all.emplace_back(
            ScriptValue::Array{ScriptValue(s.user), ScriptValue(s.system), ScriptValue(s.nice)});
    return all;
}

}  // namespace vardle
