// The process-status tool's output turned into the page's process list.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/processes.h"
#include "platform/script_value.h"

namespace vardle {

constexpr size_t kProcessListLines = 20;    // the header and up to 19 processes are read
constexpr size_t kProcessListEntries = 12;  // at most this many reach the page

// The order letter for the tool: an ASCII letter as given; 0 and every other character
// (a digit, punctuation, a byte of a non-ASCII text) give "r", so nothing else ever reaches
// the tool's arguments.
char processListSortLetter(char c);

// The first lines of the output with their line feeds, as the tool's output cut after n
// lines.
std::string_view firstLines(std::string_view output, size_t n);

// Entries [name, processor percentage (32-bit float), pid, resident kilobytes] from the
// tool's output: the header dropped, the own process and the lines of "ps", "sh" and "head"
// left out, at most 12. nullopt when the bytes are not ASCII text (nothing is delivered).
// applicationName gives the desktop application's name of a pid, when it is one.
std::optional<ScriptValue::Array> parseProcessList(
    std::string_view output, int64_t ownPid,
    const std::function<std::optional<std::string>(int64_t)>& applicationName);

// [full command line, application name] of a process, each "" where nothing is known (no
// such process, not an application, a pid of 0 or below).
ScriptValue::Array processCommand(Processes& processes, int32_t pid);

}  // namespace vardle
