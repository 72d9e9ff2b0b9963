// Icons drawn and encoded with GdkPixbuf, and theme icons found by name in the freedesktop
// icon-theme folders of the data directories.
#pragma once

#include "platform/events.h"
#include "platform/images.h"

namespace vardle::linux_source {

class GdkPixbufImages : public Images {
  public:
    explicit GdkPixbufImages(EventSink& events) : events_(events) {}
    bool writePng(const Icon& icon, const std::string& path) override;
    bool writeScaledTiff(const Icon& icon, int width, int height, const std::string& path) override;
    std::optional<std::string> pngFromBytes(std::string_view bytes) override;

  private:
    EventSink& events_;
};

// The image file of a theme icon: the largest one of the first theme that has it (Adwaita,
// then hicolor, then the pixmaps folders). A name that would leave its folder finds nothing.
std::optional<std::string> findThemeIcon(const std::string& name);

// Any image GdkPixbuf reads (a TIFF) encoded as PNG, for a browser; nullopt when the bytes are
// not an image or are larger than an icon could be.
std::optional<std::string> pngFromImage(std::string_view bytes);

}  // namespace vardle::linux_source
