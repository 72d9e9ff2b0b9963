// The page's log file "Library/Logs/vardle2.log": time-stamped lines in ISO Latin-1, appended
// at the page's request, and opened for the user in a viewer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vardle::desktop {

// The home directory joined with "Library/Logs/vardle2.log".
std::string logFilePath(Files& files);

// A time in the platform's standard text form of a date: "2026-12-18 19:08:00 +0100", local
// time followed by its offset from GMT.
std::string dateText(double time, int32_t utcOffset);

// UTF-8 text as ISO Latin-1 bytes; nullopt when it holds a character Latin-1 can't, or isn't
// UTF-8.
std::optional<std::string> latin1(std::string_view utf8);

// writeToLog:openLogFile:. With open clear: appends "DATE > TEXT\n", the file starting with
// "Log file created on DATE\n" when this call creates it. With open set: puts the widget layer
// away and opens the log in the viewer, or failing that with the default application.
bool writeToLog(const Platform& p, const std::string& text, bool open);

}  // namespace vardle::desktop
