#include "platform/machine/images.h"

#include "platform/posix_files.h"

namespace vardle {

namespace {

// A described icon is drawn as a square of its own colour, so that icons tell apart.
uint32_t colourOf(const std::string& name) {
    static const uint32_t palette[] = {0x4A90D9FF, 0x4FC38AFF, 0xE6A23CFF,
                                       0xB07CD8FF, 0xE5534BFF, 0x8A94A3FF};
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return palette[h % (sizeof palette / sizeof palette[0])];
}

}  // namespace

bool MachineImages::readable(const Icon& icon) {
    if (icon.source.empty()) return false;
    for (auto& name : m_.description().at({"images", "unreadable"}).asArray())
        if (name.asString() == icon.source) return false;
    return true;
}

bool MachineImages::writePng(const Icon& icon, const std::string& path) {
    bool written = readable(icon) && !m_.description().at({"images", "unwritable"}).asBool() &&
                   PosixFiles("").write(path, "PNG stand-in for " + icon.source + "\n", true);
    m_.record("image-written",
              Json::Object{
                  {"path", path}, {"format", "png"}, {"icon", icon.source}, {"written", written}});
    return written;
}

bool MachineImages::writeScaledTiff(const Icon& icon, int width, int height,
                                    const std::string& path) {
    bool written =
        width > 0 && height > 0 && width <= 1024 && height <= 1024 && readable(icon) &&
        !m_.description().at({"images", "unwritable"}).asBool() &&
        PosixFiles("").write(path, plainTiff(width, height, colourOf(icon.source)), true);
    m_.record("image-written", Json::Object{{"path", path},
                                            {"format", "tiff"},
                                            {"icon", icon.source},
                                            {"width", width},
                                            {"height", height},
                                            {"written", written}});
    return written;
}

std::string plainTiff(int width, int height, uint32_t rgba) {
    std::string t;
    auto u16 = [&](uint32_t v) {
        t += static_cast<char>(v & 0xFF);
        t += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t entries = 11, ifd = 8, bits = ifd + 2 + entries * 12 + 4, pixels = bits + 8;
    const uint32_t size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    t += "II";
    u16(42);
    u32(ifd);
    u16(entries);
    auto tag = [&](uint32_t id, uint32_t type, uint32_t count, uint32_t value) {
        u16(id);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    tag(256, 3, 1, static_cast<uint32_t>(width));   // width
    tag(257, 3, 1, static_cast<uint32_t>(height));  // height
    tag(258, 3, 4, bits);                           // 8 bits a sample
    tag(259, 3, 1, 1);                              // no compression
    tag(262, 3, 1, 2);                              // RGB
    tag(273, 4, 1, pixels);                         // where the pixels start
    tag(277, 3, 1, 4);                              // four samples a pixel
    tag(278, 3, 1, static_cast<uint32_t>(height));  // one strip
    tag(279, 4, 1, size);                           // its length
    tag(284, 3, 1, 1);                              // samples interleaved
    tag(338, 3, 1, 2);                              // the fourth is plain alpha
    u32(0);
    for (int i = 0; i < 4; ++i) u16(8);
    for (uint32_t i = 0; i < size / 4; ++i) {
        t += static_cast<char>(rgba >> 24);
        t += static_cast<char>((rgba >> 16) & 0xFF);
        t += static_cast<char>((rgba >> 8) & 0xFF);
        t += static_cast<char>(rgba & 0xFF);
    }
    return t;
}

}  // namespace vardle
