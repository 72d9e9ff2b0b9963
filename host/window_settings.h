// Where the widget's window stood and how big it was, kept between starts in a small file of
// the user's settings. A file that is missing, damaged or written by hand with odd values
// gives back only what is sound in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json.h"

namespace vardle {

struct WindowPlace {
    // The window's top-left corner on the screen; unknown where the desktop doesn't tell a
    // window its place (Wayland).
    std::optional<int> x, y;
    // The window's size, in the desktop's logical pixels.
    std::optional<int> width, height;

    bool operator==(const WindowPlace&) const = default;
};

// Sizes outside these bounds are not a widget's and are dropped when read.
inline constexpr int kWindowMinSide = 48;
inline constexpr int kWindowMaxSide = 16384;
// A corner further than this from the origin is not on any screen.
inline constexpr int kWindowMaxOffset = 1 << 20;

// The size a page asks its window for ([width, height], numbers of any size), clamped into the
// bounds above; nullopt when it isn't two numbers or either is NaN. Clamped while still
// doubles: a side beyond the int range has no int to become.
std::optional<std::pair<int, int>> windowSizeFrom(const Json& size);

// The settings file's text: a JSON object {"x", "y", "width", "height"}.
WindowPlace parseWindowPlace(std::string_view text);
std::string formatWindowPlace(const WindowPlace& place);

// $XDG_CONFIG_HOME/vardle/window.json (~/.config when the variable is unset).
std::string windowPlaceFile();
// Reads the file; an unreadable one gives an empty place.
WindowPlace loadWindowPlace(const std::string& file);
// Writes the file whole or not at all, making its folder when missing.
bool saveWindowPlace(const std::string& file, const WindowPlace& place);

}  // namespace vardle
