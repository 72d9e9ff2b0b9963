/*
 * Cuts text into lines and fields and reads whole numbers from them. The pieces are views of the
 * caller's buffer and last no longer than it does.
 */
#include "platform/linux/proc_text.h"

#include <charconv>

namespace vardle::linux_source {

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Blank lines stay as empty pieces, but a final line feed adds none.
        start = end + 1;
    }
    return lines;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Trailing blanks leave i at start, and no empty field is added.
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::optional<uint64_t> parseUnsigned(std::string_view field) {
    uint64_t v = 0;
    auto r = std::from_chars(field.data(), field.data() + field.size(), v);
    // from_chars stops at the first non-digit, so "17x" is caught by the pointer check.
    if (r.ec != std::errc() || r.ptr != field.data() + field.size() || field.empty())
        return std::nullopt;
    return v;
}

}  // namespace vardle::linux_source
