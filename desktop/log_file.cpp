#include "desktop/log_file.h"

#include <cmath>
#include <cstdio>

#include "desktop/desktop_services.h"

namespace vardle::desktop {

namespace {

// Days since 1970-01-01 to a civil date, proleptic Gregorian.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

}  // namespace

std::string logFilePath(Files& files) {
    return joinPath(files.homeDirectory(), "Library/Logs/vardle2.log");
}

std::string dateText(double time, int32_t utcOffset) {
    if (!std::isfinite(time)) time = 0;
    time = std::clamp(time, -1e11, 1e11);
    int64_t local = static_cast<int64_t>(std::floor(time)) + utcOffset;
    int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    int64_t seconds = local - days * 86400;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    int32_t offset = utcOffset < 0 ? -utcOffset : utcOffset;
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02d:%02d:%02d %c%02d%02d",
                  static_cast<long long>(year), month, day, static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                  utcOffset < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
    return text;
}

std::optional<std::string> latin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Latin-1 holds U+0080 to U+00FF: two-byte sequences led by 0xC2 or 0xC3.
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
        auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        out += static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F));
        ++i;
    }
    return out;
}

bool writeToLog(const Platform& p, const std::string& text, bool open) {
    Files& files = *p.files;
    std::string log = logFilePath(files);
    if (open) {
        if (!files.exists(log)) {
            p.sounds->beep();
            return false;
        }
        if (p.widgetLayer) p.widgetLayer->postNotification(kDismiss);
        if (p.workspace->openFileWithApplication(log, "Console")) return true;
        return p.workspace->openFile(log);
    }

    double now = p.clock->now();
    std::string date = dateText(now, p.clock->utcOffset(now));
    // A text Latin-1 can't hold writes nothing.
    auto entry = latin1(date + " > " + text + "\n");
    if (!entry) return false;
    if (files.exists(log)) {
        if (!files.isReadable(log)) return false;
        return files.append(log, *entry);
    }
    // A Linux home has no "Library/Logs" of its own: it is made, as the cache folders are.
    std::string folder = deleteLastPathComponent(log);
    if (!files.exists(folder)) createDirectoryWithParents(files, folder);
    // Only the writer that creates the file writes the header; a writer that lost the race
    // appends to the file the other made.
    std::string header = "Log file created on " + date + "\n";
    if (!files.createExclusive(log, header) && !files.exists(log)) return false;
    return files.append(log, *entry);
}

}  // namespace vardle::desktop
