// Splitting the text of /proc and /sys files into lines and fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vardle::linux_source {

// The most read of one /proc or /sys file: far more than any of them holds.
constexpr size_t kProcFileLimit = 1 << 20;

// Splits text into lines at line feeds; a last piece without a line feed is a line too.
std::vector<std::string_view> splitLines(std::string_view text);
// Splits at runs of blanks and tabs.
std::vector<std::string_view> splitFields(std::string_view line);
// A whole unsigned decimal field; nullopt for anything else or an overflow.
std::optional<uint64_t> parseUnsigned(std::string_view field);

}  // namespace vardle::linux_source
