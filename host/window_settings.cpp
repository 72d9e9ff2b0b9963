#include "host/window_settings.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "host/widget_settings.h"
#include "platform/json.h"
#include "platform/posix_files.h"

namespace vardle {

namespace {

// A whole number within [lo, hi], or nothing.
std::optional<int> wholeWithin(const Json& value, int lo, int hi) {
    if (!value.isNumber()) return std::nullopt;
    double d = value.asDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi) return std::nullopt;
    return static_cast<int>(d);
}

}  // namespace

WindowPlace parseWindowPlace(std::string_view text) {
    WindowPlace place;
    auto parsed = parseJson(text);
    const Json* doc = std::get_if<Json>(&parsed);
    if (!doc || !doc->isObject()) return place;
    place.x = wholeWithin((*doc)["x"], -kWindowMaxOffset, kWindowMaxOffset);
    place.y = wholeWithin((*doc)["y"], -kWindowMaxOffset, kWindowMaxOffset);
    // A corner is one place: half of one is none.
    if (!place.x || !place.y) place.x = place.y = std::nullopt;
    place.width = wholeWithin((*doc)["width"], kWindowMinSide, kWindowMaxSide);
    place.height = wholeWithin((*doc)["height"], kWindowMinSide, kWindowMaxSide);
    if (!place.width || !place.height) place.width = place.height = std::nullopt;
    return place;
}

std::string formatWindowPlace(const WindowPlace& place) {
    // Written out by hand: four whole numbers need no document (and GCC 12 warns of a
    // variant's vector it can't follow when one is built here).
    std::string out = "{";
    auto member = [&](const char* name, int value) {
        if (out.size() > 1) out += ",";
        out += std::string("\"") + name + "\":" + std::to_string(value);
    };
    if (place.x && place.y) {
        member("x", *place.x);
        member("y", *place.y);
    }
    if (place.width && place.height) {
        member("width", *place.width);
        member("height", *place.height);
    }
    return out + "}\n";
}

std::string windowPlaceFile() {
    return std::string(g_get_user_config_dir()) + "/vardle/window.json";
}

std::optional<std::pair<int, int>> windowSizeFrom(const Json& size) {
    if (!size.isArray() || size.asArray().size() != 2) return std::nullopt;
    int sides[2];
    for (int i = 0; i < 2; ++i) {
        const Json& side = size.asArray()[i];
        double d = side.asDouble(NAN);
        if (!side.isNumber() || std::isnan(d)) return std::nullopt;
        sides[i] = static_cast<int>(std::clamp(d, double{kWindowMinSide}, double{kWindowMaxSide}));
    }
    return std::pair{sides[0], sides[1]};
}

WindowPlace loadWindowPlace(const std::string& file) {
    // A settings file of a few lines; anything much bigger is not ours.
    auto text = PosixFiles::readLimited(file, 64 * 1024);
    return text ? parseWindowPlace(*text) : WindowPlace{};
}

bool saveWindowPlace(const std::string& file, const WindowPlace& place) {
    return writeConfigFile(file, formatWindowPlace(place));
}

}  // namespace vardle
