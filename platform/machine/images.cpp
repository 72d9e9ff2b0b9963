/*
 * Writes and recognises small text files used as images: a fixed first line, then the format, icon
 * and size. Both public write methods go through one helper, which checks the description, writes
 * the file and records an event whether or not that worked. The PNG conversion only swaps the
 * format line, so it depends on the exact wording the writer produces.
 */
#include "platform/machine/images.h"

#include "platform/machine/described_machine.h"

namespace vardle {

namespace {

constexpr std::string_view kMagic = "vardle machine image\n";

std::string standIn(const std::string& format, const std::string& icon, int width, int height) {
    return std::string(kMagic) + "format: " + format + "\nicon: " + icon +
           "\nsize: " + std::to_string(width) + "x" + std::to_string(height) + "\n";
}

}  // namespace

bool MachineImages::write(const Icon& icon, const std::string& format, int width, int height,
                          const std::string& path) {
    const Json& images = m_.description()["images"];
    bool readable = !icon.source.empty();
    for (auto& name : images["unreadable"].asArray())
        if (name.isString() && name.asString() == icon.source) readable = false;
    // The write comes last in the chain, so no file is touched when the icon, the size or the
    // description rules it out.
    bool written =
        readable && width > 0 && height > 0 && !images["unwritable"].asBool(false) &&
        m_.platform().files->write(path, standIn(format, icon.source, width, height), true);
    Json::Object fields{{"path", path}, {"format", format}, {"icon", icon.source}};
    if (format == "tiff") {
        fields.emplace_back("width", width);
        fields.emplace_back("height", height);
    }
    fields.emplace_back("written", written);
    m_.record("image-written", Json(std::move(fields)));
    return written;
}

bool MachineImages::writePng(const Icon& icon, const std::string& path) {
    return write(icon, "png", 128, 128, path);
}

bool MachineImages::writeScaledTiff(const Icon& icon, int width, int height,
                                    const std::string& path) {
    return write(icon, "tiff", width, height, path);
}

std::optional<std::string> MachineImages::pngFromBytes(std::string_view bytes) {
    // On text shorter than the first line substr just gives less, so short or empty input is
    // refused without throwing.
    if (bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    std::string out(bytes);
    auto at = out.find("format: tiff\n");
    // 13 is the length of the searched text with its newline. Text already marked as PNG is
    // returned unchanged.
    if (at != std::string::npos) out.replace(at, 13, "format: png\n");
    return out;
}

}  // namespace vardle
