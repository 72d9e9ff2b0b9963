/*
 * Checks, loads and saves the page's settings as one JSON object. widgetSettingsErrors is the gate
 * for both directions: saving writes a set when it finds no error, and loading turns a file that
 * fails it into an empty object. Its errors are keyed by field path, with "" standing for the set
 * as a whole or for a failed write, so a caller can show each reason beside its field.
 */
#include "host/widget_settings.h"

#include <glib.h>

#include <cmath>
#include <set>

#include "platform/posix_files.h"

namespace vardle {

namespace {

// A settings file of a few lines; anything much bigger is not ours.
constexpr size_t kMaxFileBytes = 64 * 1024;

// Both bounds are allowed values. The text in what completes the refusal: a temperature of 151
// gives "Give degrees Celsius from 0 to 150 (0: off)."
struct Range {
    const char* key;
    double low, high;
    const char* what;
};

constexpr Range kAlerts[] = {
    {"load", 0, 1000, "a load average from 0 to 1000"},
    {"memory", 0, 16777216, "megabytes from 0 to 16777216"},
    {"temperature", 0, 150, "degrees Celsius from 0 to 150"},
    {"battery", 0, 100, "a percentage from 0 to 100"},
};

bool knownPanel(const std::string& name) {
    for (const char* p : kWidgetPanels)
        if (name == p) return true;
    return false;
}

// The empty name passes, being a permitted value. With no slash allowed and "." and ".." refused,
// a name can't step into another folder. The ASCII test doesn't vary with the locale.
bool soundName(const std::string& name) {
    if (name.size() > 64) return false;
    for (unsigned char c : name)
        if (!g_ascii_isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    return name != "." && name != "..";
}

}  // namespace

std::map<std::string, std::string> widgetSettingsErrors(const Json& settings) {
    std::map<std::string, std::string> errors;
    if (!settings.isObject()) {
        errors[""] = "settings are an object";
        return errors;
    }
    static const std::set<std::string> members = {"alerts", "unit", "interval",
                                                  "panels", "log",  "sound"};
    for (auto& [key, value] : settings.asObject())
        if (!members.count(key)) errors[key] = "not a setting";

    if (const Json* alerts = settings.find("alerts")) {
        // The loop below still runs for a value that isn't an object and finds no members in it,
        // so {"alerts": 3} gives one error.
        if (!alerts->isObject()) errors["alerts"] = "the alerts are an object";
        for (auto& [key, value] : alerts->asObject()) {
            const Range* range = nullptr;
            for (auto& r : kAlerts)
                if (key == r.key) range = &r;
            std::string field = "alerts." + key;
            if (!range) {
                errors[field] = "not an alert";
                continue;
            }
            // NAN compares false with both bounds, so the isfinite test is what catches it.
            double v = value.asDouble(NAN);
            if (!value.isNumber() || !std::isfinite(v) || v < range->low || v > range->high)
                errors[field] = std::string("Give ") + range->what + " (0: off).";
        }
    }
    if (const Json* unit = settings.find("unit")) {
        if (!unit->isString() || (unit->asString() != "C" && unit->asString() != "F"))
            errors["unit"] = "Choose C or F.";
    }
    if (const Json* interval = settings.find("interval")) {
        double v = interval->asDouble(NAN);
        // The range is written as a negated "inside" test so that NAN fails it too. Of the values
        // in range, 1.5 is refused because its floor is 1.
        if (!interval->isNumber() || !(v >= 1 && v <= 3600) || std::floor(v) != v)
            errors["interval"] = "Give whole seconds from 1 to 3600.";
    }
    if (const Json* panels = settings.find("panels")) {
        std::set<std::string> seen;
        bool sound = panels->isArray();
        // The order of the tests matters: the type is checked before the text is used, and insert
        // comes last, answering false for a repeat. ["processor", "processor"] fails at its second
        // entry; an empty list passes.
        for (auto& p : panels->asArray())
            sound = sound && p.isString() && knownPanel(p.asString()) &&
                    seen.insert(p.asString()).second;
        if (!sound) errors["panels"] = "Name each panel at most once.";
    }
    if (const Json* log = settings.find("log")) {
        if (!log->isBool()) errors["log"] = "On or off.";
    }
    if (const Json* sound = settings.find("sound")) {
        if (!sound->isString() || !soundName(sound->asString()))
            errors["sound"] = "Not a sound's name.";
    }
    return errors;
}

bool writeConfigFile(const std::string& file, std::string_view text) {
    size_t slash = file.rfind('/');
    // A bare file name, or a file directly under "/", has no folder to make.
    if (slash != std::string::npos && slash > 0) {
        std::string folder = file.substr(0, slash);
        // A folder that already exists counts as success and keeps its mode; 0700 goes to the ones
        // made here.
        if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return false;
    }
    return PosixFiles("").write(file, text, true);
}

std::string widgetSettingsFile() {
    return std::string(g_get_user_config_dir()) + "/vardle/settings.json";
}

Json loadWidgetSettings(const std::string& file) {
    auto text = PosixFiles::readLimited(file, kMaxFileBytes);
    if (!text) return Json(Json::Object{});
    auto parsed = parseJson(*text);
    Json* settings = std::get_if<Json>(&parsed);
    // A file that doesn't parse leaves settings null. The values are checked again because the
    // file can be edited by hand, and one bad value drops the whole set.
    if (!settings || !widgetSettingsErrors(*settings).empty()) return Json(Json::Object{});
    return *settings;
}

Json saveWidgetSettings(const std::string& file, const Json& settings) {
    auto errors = widgetSettingsErrors(settings);
    // The write is tried for a sound set alone, and its failure joins the same map, so the answer
    // below needs no separate case.
    if (errors.empty() && !writeConfigFile(file, settings.dump() + "\n"))
        errors[""] = "The settings could not be written to " + file + ".";
    if (errors.empty()) return Json(Json::Object{{"ok", true}, {"settings", settings}});
    Json::Object why;
    for (auto& [field, text] : errors) why.emplace_back(field, text);
    return Json(Json::Object{{"errors", Json(std::move(why))}});
}

}  // namespace vardle
