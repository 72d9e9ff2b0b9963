/*
 * Reads a value file up to a size limit, cuts it to its first line without surrounding blanks, and
 * parses that as a number or keeps it as a short text.
 */
#include "platform/linux/sysfs_values.h"

#include "platform/posix_files.h"

namespace vardle::linux_source {

namespace {

constexpr size_t kMaxText = 64;
// Far more than any value file holds; a file past it is garbage anyway.
constexpr size_t kValueFileLimit = 4096;

std::string_view firstLineTrimmed(std::string_view text) {
    // Without a line break find() gives npos, and substr() then keeps the whole text.
    text = text.substr(0, text.find('\n'));
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\0'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<int64_t> parseSysfsInteger(std::string_view text) {
    text = firstLineTrimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Sixteen digits can't overflow the 64-bit sum below, and 2^53 (9007199254740992) just fits in
    // them. Leading zeros count as digits here.
    if (text.empty() || text.size() > 16) return std::nullopt;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // Up to this magnitude a double holds every integer exactly.
    if (v > (int64_t{1} << 53)) return std::nullopt;
    return negative ? -v : v;
}

std::string parseSysfsText(std::string_view text) {
    text = firstLineTrimmed(text);
    return std::string(text.substr(0, kMaxText));
}

std::optional<int64_t> readSysfsInteger(const std::string& path) {
    auto text = PosixFiles::readLimited(path, kValueFileLimit);
    if (!text) return std::nullopt;
    return parseSysfsInteger(*text);
}

std::optional<std::string> readSysfsText(const std::string& path) {
    auto text = PosixFiles::readLimited(path, kValueFileLimit);
    if (!text) return std::nullopt;
    return parseSysfsText(*text);
}

}  // namespace vardle::linux_source
