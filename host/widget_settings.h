// The reference page's settings, kept by the host in a file of the user's configuration
// folder, so that a served page and the window (whose web view keeps nothing on disk) find
// them after a restart. The host checks every value: a set with one bad value is refused
// whole, with a reason per field, and the file is written whole or not at all.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace vardle {

// The page's panels, the ones a settings file may name.
inline constexpr const char* kWidgetPanels[] = {"processor", "memory",  "storage",
                                                "network",   "battery", "sensors"};

// Why each field of a settings set is refused, by its path ("alerts.load", "panels"); empty
// when the set is sound. A set is an object of these members, each optional:
//   alerts: {load 0..1000, memory 0..16777216 (MB), temperature 0..150 (degrees C),
//            battery 0..100}, 0 switching an alert off
//   unit: "C" or "F"; interval: whole seconds 1..3600; panels: known panel names, each once;
//   log: a boolean; sound: "" or a sound's name (letters, digits, "-", "_", "."; at most 64)
std::map<std::string, std::string> widgetSettingsErrors(const Json& settings);

// Writes a file of the user's configuration folder whole or not at all (atomically), making
// its folder (0700) when missing.
bool writeConfigFile(const std::string& file, std::string_view text);

// $XDG_CONFIG_HOME/vardle/settings.json (~/.config when the variable is unset).
std::string widgetSettingsFile();
// The kept set; an empty object when the file is missing, unreadable or not a sound set (the
// page then shows its defaults).
Json loadWidgetSettings(const std::string& file);
// Checks the set and, when it is sound, writes it whole (atomically), making the folder when
// missing. Answers {"ok": true, "settings": ...} or {"errors": {field: why}}; a write that
// fails is an error of the field "" and leaves the old file.
Json saveWidgetSettings(const std::string& file, const Json& settings);

}  // namespace vardle
