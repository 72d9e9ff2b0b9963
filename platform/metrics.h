// Figures the samplers hand to a scraper, named and labelled as metrics are: each family a
// name in base units, a type, and its samples.
#pragma once

#include <charconv>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vardle {

struct MetricSample {
    std::vector<std::pair<std::string, std::string>> labels;
    double value = 0;
    bool operator==(const MetricSample&) const = default;
};

struct MetricFamily {
    enum class Type { Gauge, Counter };
    // Without the "_total" a counter's samples carry.
    std::string name;
    Type type = Type::Gauge;
    // The base unit the name ends with ("bytes", "seconds", "ratio", "hertz"), or "".
    std::string unit;
    std::string help;
    std::vector<MetricSample> samples;
};

using Metrics = std::vector<MetricFamily>;

// A 32-bit float as the double its shortest text reads: 38.4, not 38.400001525878906.
inline double floatValue(float f) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
    *r.ptr = '\0';
    return std::strtod(buf, nullptr);
}

// A family with one unlabelled sample.
inline MetricFamily gauge(std::string name, std::string unit, std::string help, double value) {
    return MetricFamily{std::move(name),
                        MetricFamily::Type::Gauge,
                        std::move(unit),
                        std::move(help),
                        {MetricSample{{}, value}}};
}

// Whether one source answered this scrape, as one sample of the family every source shares;
// families of one name are printed together.
inline MetricFamily collectorSuccess(std::string collector, bool ok) {
    return MetricFamily{"vardle_scrape_collector_success",
                        MetricFamily::Type::Gauge,
                        "",
                        "Whether a source of figures answered this scrape (1) or failed (0).",
                        {MetricSample{{{"collector", std::move(collector)}}, ok ? 1.0 : 0.0}}};
}

}  // namespace vardle
