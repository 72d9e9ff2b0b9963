// Images through GdkPixbuf: icon files of any format its loaders read, PNG and TIFF out.
#pragma once

#include "platform/events.h"
#include "platform/images.h"

namespace vardle::linux_source {

class PixbufImages : public Images {
  public:
    explicit PixbufImages(EventSink& events) : events_(events) {}
    bool writePng(const Icon& icon, const std::string& path) override;
    bool writeScaledTiff(const Icon& icon, int width, int height, const std::string& path) override;
    std::optional<std::string> pngFromBytes(std::string_view bytes) override;

  private:
    EventSink& events_;
};

}  // namespace vardle::linux_source
