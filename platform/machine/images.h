// The described machine's images: icons are names, and what is written is a small text that
// tells which icon was drawn how.
#pragma once

#include "platform/images.h"

namespace vardle {

class DescribedMachine;

// "images": {"unreadable": ["broken-icon"], "unwritable": false}: an icon named in
// "unreadable" can't be read; with "unwritable" no image file can be written.
class MachineImages : public Images {
  public:
    explicit MachineImages(DescribedMachine& m) : m_(m) {}
    bool writePng(const Icon& icon, const std::string& path) override;
    bool writeScaledTiff(const Icon& icon, int width, int height, const std::string& path) override;
    std::optional<std::string> pngFromBytes(std::string_view bytes) override;

  private:
    bool write(const Icon& icon, const std::string& format, int width, int height,
               const std::string& path);
    DescribedMachine& m_;
};

}  // namespace vardle
