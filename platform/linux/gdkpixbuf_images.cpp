/*
 * Finds icon files in the theme folders and converts images to PNG or TIFF through gdk-pixbuf. To
 * write an icon, its source file is loaded, drawn at the wanted size if scaling is asked for,
 * encoded in memory and then stored through PosixFiles. Both write methods send an event with the
 * outcome even when an earlier step failed. Image bytes already in memory are converted without a
 * file or an event.
 */
#include "platform/linux/gdkpixbuf_images.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

namespace {

enum class ImageFormat { Png, Tiff };

// 16u << 20 is 16,777,216 bytes; larger input is refused before any decoding starts.
constexpr size_t kMaxImageBytes = 16u << 20;
// A scalable icon is rendered at this size before it is scaled.
constexpr int kScalableSize = 256;

bool isFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Returns the names of plain files too. Listing one of those as a folder fails to open and gives
// an empty list, so callers need no check.
std::vector<std::string> folders(const std::string& path) {
    std::vector<std::string> out;
    GDir* d = g_dir_open(path.c_str(), 0, nullptr);
    if (!d) return out;
    while (const char* n = g_dir_read_name(d)) out.emplace_back(n);
    g_dir_close(d);
    return out;
}

// The pixel size a theme folder stands for: "48x48", "48x48@2", "48", or "scalable".
int folderSize(const std::string& name) {
    if (name == "scalable") return kScalableSize;
    // atoi stops at the first non-digit: "48x48@2" gives 48, and a context name such as "apps"
    // gives 0.
    int n = std::atoi(name.c_str());
    return n > 0 && n <= 4096 ? n : 0;
}

struct Pixbuf {
    GdkPixbuf* p = nullptr;
    ~Pixbuf() {
        if (p) g_object_unref(p);
    }
};

std::optional<std::string> encode(GdkPixbuf* pixbuf, ImageFormat format) {
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    const char* type = format == ImageFormat::Tiff ? "tiff" : "png";
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, type, &error, nullptr)) {
        if (error) g_error_free(error);
        return std::nullopt;
    }
    // Copied by length, since image data contains zero bytes.
    std::string bytes(buffer, length);
    g_free(buffer);
    return bytes;
}

}  // namespace

std::optional<std::string> findThemeIcon(const std::string& name) {
    if (!isPlainFileName(name)) return std::nullopt;
    std::vector<std::string> dataDirs = {g_get_user_data_dir()};
    for (const char* const* d = g_get_system_data_dirs(); d && *d; ++d) dataDirs.emplace_back(*d);
    // The first theme is searched through all data folders before the second, so an Adwaita icon
    // wins even over a larger hicolor one.
    for (const char* theme : {"Adwaita", "hicolor"}) {
        std::string best;
        int bestSize = 0;
        for (auto& data : dataDirs) {
            std::string themeDir = joinPath(data, std::string("icons/") + theme);
            // Themes are laid out as size/context or context/size.
            for (auto& a : folders(themeDir)) {
                for (auto& b : folders(joinPath(themeDir, a))) {
                    // One of the two names is normally a context worth 0, so the larger value is
                    // the size: "48x48/apps" and "apps/48" both give 48.
                    int size = std::max(folderSize(a), folderSize(b));
                    // An equal size doesn't replace the current best, so the earlier data folder
                    // wins, the user's own first. "scalable" counts as 256: it beats 128 and loses
                    // to 512. Folders of size 0 are skipped, because bestSize starts at 0.
                    if (size <= bestSize) continue;
                    // In one folder a PNG is preferred to an SVG of the same name.
                    for (const char* ext : {".png", ".svg"}) {
                        std::string path = joinPath(joinPath(joinPath(themeDir, a), b), name + ext);
                        if (isFile(path)) {
                            best = path;
                            bestSize = size;
                            break;
                        }
                    }
                }
            }
        }
        if (!best.empty()) return best;
    }
    // Reached when neither theme has the icon. Pixmaps have no size folders, so the first file
    // found is taken.
    for (auto& data : dataDirs)
        for (const char* ext : {".png", ".svg"})
            if (std::string p = joinPath(data, "pixmaps/" + name + ext); isFile(p)) return p;
    return std::nullopt;
}

namespace {

// The icon read from its file: a scalable one rendered at a size worth scaling from.
GdkPixbuf* load(const std::string& file) {
    if (file.empty()) return nullptr;
    // An SVG is rendered to fit a square of kScalableSize with its proportions kept; other files
    // load at their stored size.
    bool scalable = file.size() > 4 && file.compare(file.size() - 4, 4, ".svg") == 0;
    return scalable ? gdk_pixbuf_new_from_file_at_size(file.c_str(), kScalableSize, kScalableSize,
                                                       nullptr)
                    : gdk_pixbuf_new_from_file(file.c_str(), nullptr);
}

}  // namespace

bool GdkPixbufImages::writePng(const Icon& icon, const std::string& path) {
    Pixbuf source;
    source.p = load(icon.source);
    std::optional<std::string> bytes;
    if (source.p) bytes = encode(source.p, ImageFormat::Png);
    // The write is attempted only when encoding gave bytes, so a failed load leaves an existing
    // file at path untouched.
    bool written = bytes && PosixFiles("").write(path, *bytes, true);
    events_.event(
        "image-written",
        Json::Object{
            {"path", path}, {"format", "png"}, {"icon", icon.source}, {"written", written}});
    return written;
}

bool GdkPixbufImages::writeScaledTiff(const Icon& icon, int width, int height,
                                      const std::string& path) {
    std::optional<std::string> bytes;
    Pixbuf source;
    // Checked before the icon is loaded. The limit also bounds the new image: 4096 x 4096 pixels
    // of 4 bytes take 64 MiB.
    if (width > 0 && height > 0 && width <= 4096 && height <= 4096) source.p = load(icon.source);
    if (source.p) {
        // The whole icon, from its full size into the new image: source-over on a clear
        // background, at full opacity.
        Pixbuf drawn;
        drawn.p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
        if (drawn.p) {
            // A new pixbuf's pixels are uninitialised; filling with 0 makes them fully
            // transparent, so the blend has a defined background.
            gdk_pixbuf_fill(drawn.p, 0);
            int w = gdk_pixbuf_get_width(source.p), h = gdk_pixbuf_get_height(source.p);
            // Each axis has its own factor, so the icon is stretched to fill the target: 256 x 256
            // drawn at 64 x 32 uses 0.25 and 0.125.
            gdk_pixbuf_composite(source.p, drawn.p, 0, 0, width, height, 0, 0,
                                 static_cast<double>(width) / w, static_cast<double>(height) / h,
                                 GDK_INTERP_HYPER, 255);
            bytes = encode(drawn.p, ImageFormat::Tiff);
        }
    }
    bool written = bytes && PosixFiles("").write(path, *bytes, true);
    events_.event("image-written", Json::Object{{"path", path},
                                                {"format", "tiff"},
                                                {"icon", icon.source},
                                                {"width", width},
                                                {"height", height},
                                                {"written", written}});
    return written;
}

std::optional<std::string> GdkPixbufImages::pngFromBytes(std::string_view bytes) {
    return pngFromImage(bytes);
}

std::optional<std::string> pngFromImage(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxImageBytes) return std::nullopt;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                      bytes.size(), nullptr);
    // The loader must be closed before it is released, even after a failed write, so the close
    // stands first in the condition. Closing also reports data that ended too early.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    std::optional<std::string> png;
    // The pixbuf belongs to the loader, so it is encoded before the loader is released and isn't
    // released separately.
    if (GdkPixbuf* p = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr)
        png = encode(p, ImageFormat::Png);
    g_object_unref(loader);
    return png;
}

}  // namespace vardle::linux_source
