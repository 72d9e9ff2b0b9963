// Images: icons drawn at a size and encoded, and images converted between encodings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardle {

// An icon as the desktop names it: icon-theme names in order of preference, or an image file.
// The first one that exists is the icon.
struct Icon {
    std::vector<std::string> themeNames;
    std::string file;
    bool operator==(const Icon&) const = default;
};

enum class ImageFormat { Png, Tiff };

class Images {
  public:
    virtual ~Images() = default;
    // Draws the whole icon scaled into a new image of size by size pixels (source-over, full
    // opacity) and encodes it; size 0 keeps the icon's own full size. nullopt when the icon
    // can't be found or the image can't be encoded.
    virtual std::optional<std::string> drawIcon(const Icon& icon, int size,
                                                ImageFormat format) = 0;
    // The image in bytes, encoded anew in format at its own size (a TIFF as PNG for a browser);
    // nullopt when the bytes are not an image.
    virtual std::optional<std::string> convert(std::string_view bytes, ImageFormat format) = 0;
};

}  // namespace vardle
