// Where the widget's window stood and how big it was, kept between starts in a small file of
// the user's settings. A file that is missing, damaged or written by hand with odd values
// gives back only what is sound in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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
