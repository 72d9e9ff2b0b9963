// Icons by name from the freedesktop icon themes: the desktop's theme, the themes it inherits
// from, "hicolor", then the loose pixmaps folders.
#pragma once

#include <gio/gio.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/theme_index.h"

namespace vardle::linux_source {

class IconTheme {
  public:
    // dataDirs: the folders holding "icons/" and "pixmaps/", most important first. theme: the
    // theme's name; empty for the desktop's own choice, or "hicolor" without one.
    explicit IconTheme(std::vector<std::string> dataDirs, std::string theme = "");

    // The image file of the icon drawn for size (or the nearest size); nullopt when no theme
    // has it. A name with a slash, or "." or "..", is no icon's name.
    std::optional<std::string> lookup(const std::string& name, int size);
    // A GIO icon: a file icon's own file, or the first of a themed icon's names that a theme
    // has.
    std::optional<std::string> lookup(GIcon* icon, int size);

  private:
    const std::vector<std::pair<std::string, ThemeIndex>>& chain();
    std::vector<std::string> dirs_;
    std::string theme_;
    std::optional<std::vector<std::pair<std::string, ThemeIndex>>> chain_;
};

}  // namespace vardle::linux_source
