/*
 * Builds the power-source list from the machine description on each call, one entry per array
 * element.
 */
#include "platform/machine/power_sources.h"

#include <cmath>

namespace vardle {

namespace {

int64_t minutes(const Json& v) {
    if (!v.isNumber()) return -1;
    double d = v.asDouble();
    // Larger values are refused before the cast, which is undefined outside the 64-bit range.
    // Fractions are cut toward zero: 90.7 gives 90.
    if (!std::isfinite(d) || std::fabs(d) > 1e15) return -1;
    return static_cast<int64_t>(d);
}

}  // namespace

std::optional<std::vector<PowerSource>> MachinePowerSources::powerSources() {
    const Json& list = m_.description()["power_sources"];
    std::vector<PowerSource> sources;
    // Tested before the array check, or a machine without sources would look like one whose list
    // can't be read.
    if (list.isNull()) return sources;
    if (!list.isArray()) return std::nullopt;
    for (auto& s : list.asArray()) {
        if (!s.isObject()) {
            sources.emplace_back(std::nullopt);
            continue;
        }
        PowerSourceDescription d;
        d.timeToEmpty = minutes(s["Time to Empty"]);
        d.timeToFullCharge = minutes(s["Time to Full Charge"]);
        d.name = s["Name"].isString() ? s["Name"].asString() : "";
        sources.emplace_back(std::move(d));
    }
    return sources;
}

}  // namespace vardle
