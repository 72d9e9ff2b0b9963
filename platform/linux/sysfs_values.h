// One-value files of sysfs (a number or a short text on the first line), as every sysfs
// source reads them: one reader, so that a value reads the same whichever source asks, and
// truncated, oversized or garbage files read as no value, never a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vardle::linux_source {

// A sysfs number file: one decimal integer, optionally signed, on the first line. nullopt for
// anything else, or for a magnitude beyond 2^53 (no sensor reads that much).
std::optional<int64_t> parseSysfsInteger(std::string_view text);
// A sysfs text file: the first line without surrounding blanks, at most 64 bytes.
std::string parseSysfsText(std::string_view text);

// The file at path read (at most a page: a value file is a few bytes) and parsed as above;
// nullopt when it can't be read.
std::optional<int64_t> readSysfsInteger(const std::string& path);
std::optional<std::string> readSysfsText(const std::string& path);

}  // namespace vardle::linux_source
