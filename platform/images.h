// Images: icons read from image files, drawn scaled and encoded as the files the page shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vardle {

// An icon as the workspace hands it out: on the real machine the image file the icon theme
// resolved (PNG, SVG, XPM, ...); on a described machine the icon's name in the description.
struct Icon {
    std::string source;
};

class Images {
  public:
    virtual ~Images() = default;
    // Encodes the icon at its own size as PNG and writes it to path atomically: false when the
    // icon can't be read or the file can't be written, and then no partial file is left.
    virtual bool writePng(const Icon& icon, const std::string& path) = 0;
    // Draws the whole icon scaled into a new width by height image (source-over on a clear
    // image, full opacity) and writes its TIFF encoding to path atomically.
    virtual bool writeScaledTiff(const Icon& icon, int width, int height,
                                 const std::string& path) = 0;
    // The bytes of an image file (TIFF, PNG, ...) as PNG, for a page that can't show TIFF;
    // nullopt when they are not an image.
    virtual std::optional<std::string> pngFromBytes(std::string_view bytes) = 0;
};

}  // namespace vardle
