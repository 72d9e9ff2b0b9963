// The parsers of /proc/stat (processor lines and boot time), /proc/loadavg, /proc/cpuinfo and
// /proc/<pid>/stat on arbitrary bytes. The one-pass readers are checked against plain readings
// by lines and fields, written the simple way: both must find the same figures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/proc_processors.h"
#include "platform/linux/proc_text.h"

using namespace vardle;
using namespace vardle::linux_source;

namespace {

// The plain reading of the processor lines that parseProcStat is compared with. A line that
// doesn't qualify is skipped rather than failing the whole text, and nullopt means that no line
// qualified.
std::optional<std::vector<ProcessorTicks>> processorsByFields(std::string_view text) {
    std::vector<ProcessorTicks> out;
    for (std::string_view line : splitLines(text)) {
        auto fields = splitFields(line);
        // A name needs a fourth character, so the "cpu" line with the totals is left out and
        // "cpu0" is kept.
        if (fields.size() < 5 || fields[0].size() < 4 || fields[0].substr(0, 3) != "cpu") continue;
        // A processor's number must fit the 32 bits the readers keep it in.
        auto number = parseUnsigned(fields[0].substr(3));
        if (!number || *number > UINT32_MAX) continue;
        // Counters absent from a short line stay 0.
        uint64_t v[8] = {};
        bool ok = true;
        // Stops after eight counters: the guest times that follow are already contained in user
        // and nice.
        for (size_t i = 1; ok && i < fields.size() && i <= 8; ++i) {
            auto n = parseUnsigned(fields[i]);
            ok = n.has_value();
            if (n) v[i - 1] = *n;
        }
        if (!ok) continue;
        // The order is user, system, idle, nice. "cpu0 10 1 5 80 4 2 1 0" gives user 10, system
        // 5+2+1+0 = 8, idle 80+4 = 84 and nice 1. The casts keep the low 32 bits of larger counts.
        out.push_back({static_cast<uint32_t>(v[0]),
                       static_cast<uint32_t>(v[2] + v[5] + v[6] + v[7]),
                       static_cast<uint32_t>(v[3] + v[4]), static_cast<uint32_t>(v[1])});
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<uint64_t> ticksByFields(std::string_view text) {
    // The command name may itself contain spaces and parentheses, so the fields are counted from
    // the last closing one.
    auto open = text.find('('), close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    auto lines = splitLines(text.substr(close + 1));
    if (lines.empty()) return std::nullopt;
    auto fields = splitFields(lines[0]);
    if (fields.size() < 22) return std::nullopt;
    // Counted from the state as field 0, these are the user and system times.
    auto u = parseUnsigned(fields[11]), s = parseUnsigned(fields[12]);
    if (!u || !s) return std::nullopt;
    return *u + *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto stat = parseProcStat(text);
    auto reference = processorsByFields(text);
    if (stat.has_value() != reference.has_value()) std::abort();
    if (stat) {
        // Checked before the loop, which indexes both lists together.
        if (stat->processors.size() != reference->size()) std::abort();
        for (size_t i = 0; i < reference->size(); ++i) {
            const auto &a = stat->processors[i], &b = (*reference)[i];
            if (a.user != b.user || a.system != b.system || a.idle != b.idle || a.nice != b.nice)
                std::abort();
        }
    }
    // Every mode of the same lines agrees with the four counters made from them.
    std::vector<ProcessorModeTicks> modes;
    if (parseProcStatModes(text, modes) != stat.has_value()) std::abort();
    for (size_t i = 0; stat && i < modes.size(); ++i) {
        const ProcessorModeTicks& m = modes[i];
        const ProcessorTicks& t = stat->processors[i];
        // The modes are compared by their low 32 bits, as the counters keep no more.
        if (static_cast<uint32_t>(m.user) != t.user ||
            static_cast<uint32_t>(m.idle + m.iowait) != t.idle)
            std::abort();
    }
    auto loads = parseLoadAverages(text);
    auto load = parseLoadAverage(text);
    // Checked one way only: if all three averages parse, the single reader must find the same
    // first one, but it may also succeed alone.
    if (loads && (!load || *load != loads->one)) std::abort();
    (void)parseBootTime(text);
    (void)parseLoadAverage(text);
    (void)highestCpuinfoMHz(text);
    auto process = parseProcessStat(text);
    auto ticks = ticksByFields(text);
    // Also one way: the parser may refuse a text that the plain reading accepts.
    if (process && (!ticks || process->ticks != *ticks)) std::abort();
    return 0;
}
