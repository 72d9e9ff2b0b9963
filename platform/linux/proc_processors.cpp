/*
 * Parses processor ticks, boot time, load averages, clock speeds and single-process figures out of
 * /proc text that the caller has already read. The two tick parsers share one line walker, which
 * validates a "cpuN" line completely before handing over its eight counters, and differ in how
 * they store them. Results that hold string views point into the caller's text, so that text must
 * outlive them. Malformed input ends in nullopt, false or a passed-over line.
 */
#include "platform/linux/proc_processors.h"

#include <charconv>
#include <cmath>

#include "platform/linux/proc_text.h"

namespace vardle::linux_source {

namespace {

// The number must fill the whole field, so "12x" is refused; a leading minus is accepted.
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
    // from_chars also reads "inf" and "nan", which are no usable measurements, hence the
    // finiteness check.
    if (field.empty() || r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string_view withoutLeadingBlanks(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i);
}

// The bare "cpu" line with the totals is too short to pass, so it is never taken for a processor.
bool isProcessorLine(std::string_view name) {
    if (name.size() < 4 || name.substr(0, 3) != "cpu") return false;
    return parseUnsigned(name.substr(3)).has_value();
}

}  // namespace

namespace {

// Calls each(cpu, fields) for every well-formed "cpuN" line, fields holding user nice system
// idle iowait irq softirq steal (a field an older kernel leaves out counts 0).
template <typename Each>
void forEachProcessorLine(std::string_view text, Each each) {
    LineCursor lines(text);
    std::string_view line;
    while (lines.next(line)) {
        // Only "cpuN" lines are split; every other line is passed over as it is found.
        line = withoutLeadingBlanks(line);
        // Four characters settle it for nearly every line without any splitting. The totals line
        // fails because a blank follows "cpu".
        if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || line[3] < '0' || line[3] > '9')
            continue;
        FieldCursor fields(line);
        std::string_view name;
        if (!fields.next(name) || !isProcessorLine(name)) continue;
        auto cpu = parseUnsigned(name.substr(3));
        // Keeps the later cast to 32 bits exact; a larger number drops the line.
        if (!cpu || *cpu > UINT32_MAX) continue;
        // user nice system idle [iowait irq softirq steal guest guest_nice]: older kernels
        // print fewer; a missing field counts 0, a garbled one drops the line. The fields
        // are read as they are found, digit by digit.
        uint64_t v[8] = {};
        size_t count = 0;
        bool ok = true;
        // Continues right behind the name in the same buffer, which works because name is a view
        // into line.
        const char* p = name.data() + name.size();
        const char* end = line.data() + line.size();
        while (ok && count < 8) {
            while (p < end && (*p == ' ' || *p == '\t')) ++p;
            if (p == end) break;
            uint64_t n = 0;
            const char* start = p;
            // Nineteen digits can't overflow 64 bits; only longer fields are checked.
            const char* unchecked = end - p > 19 ? p + 19 : end;
            for (; p < unchecked; ++p) {
                unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
                if (d > 9) break;
                n = n * 10 + d;
            }
            // After a short number p is already at a blank or the end and this loop does nothing.
            // Otherwise it meets either a twentieth digit, added with overflow checks, or a
            // foreign character, which spoils the line: "12x" stops above at the x and fails here.
            for (; p < end && *p != ' ' && *p != '\t'; ++p) {
                unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
                if (d > 9 || __builtin_mul_overflow(n, 10u, &n) ||
                    __builtin_add_overflow(n, d, &n)) {
                    ok = false;
                    break;
                }
            }
            if (ok && p > start) v[count++] = n;
        }
        // The first four counters are required, so a line that ends before idle is dropped instead
        // of reporting zero idle time.
        if (!ok || count < 4) continue;
        each(static_cast<uint32_t>(*cpu), v);
    }
}

}  // namespace

// Replaces the vector's contents but can reuse its storage from call to call. The processor number
// isn't stored, so entries follow the order of the lines: with cpu1 absent, cpu2 is the second
// entry. False means that no usable line was found.
bool parseProcStatInto(std::string_view text, std::vector<ProcessorTicks>& processors) {
    processors.clear();
    forEachProcessorLine(text, [&](uint32_t, const uint64_t* v) {
        ProcessorTicks t;
        // The casts keep the low 32 bits, so a counter starts again from 0 after 4294967295.
        t.user = static_cast<uint32_t>(v[0]);
        t.nice = static_cast<uint32_t>(v[1]);
        // Eight modes are folded into four: irq, softirq and steal join system, and iowait joins
        // idle. The counters 100 5 30 900 40 2 3 1 give user 100, nice 5, system 36 and idle 940.
        t.system = static_cast<uint32_t>(v[2] + v[5] + v[6] + v[7]);
        t.idle = static_cast<uint32_t>(v[3] + v[4]);
        processors.push_back(t);
    });
    return !processors.empty();
}

// Keeps the modes apart at full 64-bit width, along with the processor number, so gaps in the
// numbering stay visible.
bool parseProcStatModes(std::string_view text, std::vector<ProcessorModeTicks>& processors) {
    processors.clear();
    forEachProcessorLine(text, [&](uint32_t cpu, const uint64_t* v) {
        processors.push_back({cpu, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
    });
    return !processors.empty();
}

std::optional<ProcStat> parseProcStat(std::string_view text) {
    ProcStat stat;
    if (!parseProcStatInto(text, stat.processors)) return std::nullopt;
    return stat;
}

std::optional<int64_t> parseBootTime(std::string_view text) {
    LineCursor lines(text);
    std::string_view line;
    while (lines.next(line)) {
        line = withoutLeadingBlanks(line);
        if (line.size() < 5 || line.compare(0, 5, "btime") != 0) continue;
        FieldCursor fields(line);
        std::string_view name, value;
        // The prefix test above would also let a longer name through, so the whole field is
        // compared here. A line without a value is passed over.
        if (!fields.next(name) || name != "btime" || !fields.next(value)) continue;
        auto seconds = parseSigned(value);
        // The first btime line with a value settles the answer; zero, a negative or a garbled
        // number isn't made good by a later line.
        if (!seconds || *seconds <= 0) return std::nullopt;
        return seconds;
    }
    return std::nullopt;
}

std::optional<double> parseLoadAverage(std::string_view text) {
    std::string_view line, first;
    if (!LineCursor(text).next(line) || !FieldCursor(line).next(first)) return std::nullopt;
    auto v = parseDouble(first);
    if (!v || *v < 0) return std::nullopt;
    return v;
}

// All three averages must be present, finite and not negative; one bad field refuses the whole
// line.
std::optional<LoadAverages> parseLoadAverages(std::string_view text) {
    std::string_view line, fields[3];
    if (!LineCursor(text).next(line)) return std::nullopt;
    FieldCursor cursor(line);
    double v[3];
    for (int i = 0; i < 3; ++i) {
        if (!cursor.next(fields[i])) return std::nullopt;
        auto parsed = parseDouble(fields[i]);
        if (!parsed || *parsed < 0) return std::nullopt;
        v[i] = *parsed;
    }
    return LoadAverages{v[0], v[1], v[2]};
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
        // The limits are in kHz and the file's figure in MHz, so it is scaled first: 2400.000 is
        // compared as 2400000. A reading outside them is ignored and can't become the highest.
        if (!mhz || !(*mhz * 1000 >= static_cast<double>(kLowestClockKHz) &&
                      *mhz * 1000 <= static_cast<double>(kHighestClockKHz)))
            continue;
        if (!best || *mhz > *best) best = mhz;
    }
    return best;
}

// For "12 (a (b) c) S 1" the command is "a (b) c". It is a view into text, so the text must be
// kept as long as the result is used.
std::optional<ProcessStatView> parseProcessStatView(std::string_view text) {
    // The name may hold blanks and parentheses itself: it ends at the last ")".
    auto open = text.find('(');
    auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    ProcessStatView s;
    s.command = text.substr(open + 1, close - open - 1);
    std::string_view line;
    if (!LineCursor(text.substr(close + 1)).next(line)) return std::nullopt;
    // After the name: state(3) ppid pgrp session tty_nr tpgid flags minflt cminflt majflt
    // cmajflt utime(14) stime(15) ... rss(24).
    FieldCursor fields(line);
    std::string_view utimeField, stimeField, rssField;
    // Eleven fields, 3 to 13, lie before utime, and eight, 16 to 23, between stime and rss. The
    // skips count from the state, since the cursor starts after the name.
    if (!fields.skip(11) || !fields.next(utimeField) || !fields.next(stimeField) ||
        !fields.skip(8) || !fields.next(rssField))
        return std::nullopt;
    auto utime = parseUnsigned(utimeField);
    auto stime = parseUnsigned(stimeField);
    auto rss = parseSigned(rssField);
    if (!utime || !stime || !rss) return std::nullopt;
    s.ticks = *utime + *stime;
    s.residentPages = *rss;
    return s;
}

// Copies the command into a string of its own, so this result may outlive the text it was parsed
// from.
std::optional<ProcessStat> parseProcessStat(std::string_view text) {
    auto v = parseProcessStatView(text);
    if (!v) return std::nullopt;
    return ProcessStat{std::string(v->command), v->ticks, v->residentPages};
}

}  // namespace vardle::linux_source
