// The icon drawing of a described machine.
#pragma once

#include <cstdint>

#include "platform/images.h"
#include "platform/machine/described_machine.h"

namespace vardle {

// "images": {"unreadable": ["icon-name", ...], "unwritable": true}: an icon named there can't
// be read; with "unwritable" no image file can be written. A drawn icon is written as a small
// uncompressed TIFF of the asked size; every write is recorded as "image-written".
class MachineImages : public Images {
  public:
    explicit MachineImages(DescribedMachine& m) : m_(m) {}
    bool writePng(const Icon& icon, const std::string& path) override;
    bool writeScaledTiff(const Icon& icon, int width, int height, const std::string& path) override;
    std::optional<std::string> pngFromBytes(std::string_view) override { return std::nullopt; }

  private:
    bool readable(const Icon& icon);
    DescribedMachine& m_;
};

// An uncompressed RGBA TIFF of width by height pixels, all of one colour.
std::string plainTiff(int width, int height, uint32_t rgba);

}  // namespace vardle
