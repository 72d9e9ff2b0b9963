#include "platform/linux/proc_processors.h"

#include <charconv>
#include <cmath>

#include "platform/linux/proc_text.h"

namespace vardle::linux_source {

namespace {

std::optional<int64_t> parseSigned(std::string_view field) {
    int64_t v = 0;
    auto r = std::from_chars(field.data(), field.data() + field.size(), v);
    if (field.empty() || r.ec != std::errc() || r.ptr != field.data() + field.size())
        return std::nullopt;
    return v;
}

std::optional<double> parseDouble(std::string_view field) {
    double v = 0;
    auto r = std::from_chars(field.data(), field.data() + field.size(), v);
    if (field.empty() || r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool isProcessorLine(std::string_view name) {
    if (name.size() < 4 || name.substr(0, 3) != "cpu") return false;
    return parseUnsigned(name.substr(3)).has_value();
}

}  // namespace

std::optional<ProcStat> parseProcStat(std::string_view text) {
    ProcStat stat;
    bool any = false;
    for (std::string_view line : splitLines(text)) {
        auto fields = splitFields(line);
        if (fields.empty()) continue;
        if (!isProcessorLine(fields[0])) continue;
        // user nice system idle [iowait irq softirq steal guest guest_nice]: older kernels
        // print fewer; a missing field counts 0, a garbled one drops the line.
        uint64_t v[8] = {};
        bool ok = fields.size() >= 5;
        for (size_t i = 1; ok && i < fields.size() && i <= 8; ++i) {
            auto n = parseUnsigned(fields[i]);
            if (!n)
                ok = false;
            else
                v[i - 1] = *n;
        }
        if (!ok) continue;
        any = true;
        ProcessorTicks t;
        t.user = static_cast<uint32_t>(v[0]);
        t.nice = static_cast<uint32_t>(v[1]);
        t.system = static_cast<uint32_t>(v[2] + v[5] + v[6] + v[7]);
        t.idle = static_cast<uint32_t>(v[3] + v[4]);
        stat.processors.push_back(t);
    }
    if (!any) return std::nullopt;
    return stat;
}

std::optional<int64_t> parseBootTime(std::string_view text) {
    for (std::string_view line : splitLines(text)) {
        auto fields = splitFields(line);
        if (fields.size() < 2 || fields[0] != "btime") continue;
        auto seconds = parseSigned(fields[1]);
        if (!seconds || *seconds <= 0) return std::nullopt;
        return seconds;
    }
    return std::nullopt;
}

std::optional<double> parseLoadAverage(std::string_view text) {
    auto lines = splitLines(text);
    if (lines.empty()) return std::nullopt;
    auto fields = splitFields(lines[0]);
    if (fields.empty()) return std::nullopt;
    auto v = parseDouble(fields[0]);
    if (!v || *v < 0) return std::nullopt;
    return v;
}

std::optional<double> highestCpuinfoMHz(std::string_view text) {
    std::optional<double> best;
    for (std::string_view line : splitLines(text)) {
        if (line.substr(0, 7) != "cpu MHz") continue;
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        auto fields = splitFields(line.substr(colon + 1));
        if (fields.empty()) continue;
        auto mhz = parseDouble(fields[0]);
        if (!mhz || !(*mhz * 1000 >= static_cast<double>(kLowestClockKHz) &&
                      *mhz * 1000 <= static_cast<double>(kHighestClockKHz)))
            continue;
        if (!best || *mhz > *best) best = mhz;
    }
    return best;
}

std::optional<ProcessStat> parseProcessStat(std::string_view text) {
    // The name may hold blanks and parentheses itself: it ends at the last ")".
    auto open = text.find('(');
    auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    ProcessStat s;
    s.command = std::string(text.substr(open + 1, close - open - 1));
    auto lines = splitLines(text.substr(close + 1));
    if (lines.empty()) return std::nullopt;
    // After the name: state(3) ppid pgrp session tty_nr tpgid flags minflt cminflt majflt
    // cmajflt utime(14) stime(15) ... rss(24).
    auto fields = splitFields(lines[0]);
    if (fields.size() < 22) return std::nullopt;
    auto utime = parseUnsigned(fields[11]);
    auto stime = parseUnsigned(fields[12]);
    auto rss = parseSigned(fields[21]);
    if (!utime || !stime || !rss) return std::nullopt;
    s.ticks = *utime + *stime;
    s.residentPages = *rss;
    return s;
}

}  // namespace vardle::linux_source
