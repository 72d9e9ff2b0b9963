#include "platform/linux/pixbuf_images.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/posix_files.h"

namespace vardle::linux_source {

namespace {

// An icon file larger than this on a side is not an icon; reading it would only cost memory.
constexpr int kSideLimit = 8192;
constexpr size_t kBytesLimit = 32 << 20;

bool plausibleFile(const std::string& source) {
    int w = 0, h = 0;
    return gdk_pixbuf_get_file_info(source.c_str(), &w, &h) && w > 0 && h > 0 &&
           w <= kSideLimit && h <= kSideLimit;
}

std::optional<std::string> encode(GdkPixbuf* pixbuf, const char* type) {
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr);
    if (error) g_error_free(error);
    if (!ok) return std::nullopt;
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

}  // namespace

bool PixbufImages::writePng(const Icon& icon, const std::string& path) {
    std::optional<std::string> bytes;
    if (plausibleFile(icon.source)) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(icon.source.c_str(), nullptr)) {
            bytes = encode(pixbuf, "png");
            g_object_unref(pixbuf);
        }
    }
    bool written = bytes && PosixFiles("").write(path, *bytes, true);
    events_.event("image-written", Json::Object{{"path", path},
                                                {"format", "png"},
                                                {"icon", icon.source},
                                                {"written", written}});
    return written;
}

bool PixbufImages::writeScaledTiff(const Icon& icon, int width, int height,
                                   const std::string& path) {
    std::optional<std::string> bytes;
    if (width > 0 && height > 0 && width <= kSideLimit && height <= kSideLimit &&
        plausibleFile(icon.source)) {
        // The whole icon into the new image, stretched as drawing from its full rectangle
        // into the target's does; a vector icon is drawn at the target size directly.
        GdkPixbuf* source =
            gdk_pixbuf_new_from_file_at_scale(icon.source.c_str(), width, height, FALSE, nullptr);
        if (source) {
            GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
            if (image) {
                gdk_pixbuf_fill(image, 0);
                int sw = gdk_pixbuf_get_width(source), sh = gdk_pixbuf_get_height(source);
                gdk_pixbuf_composite(source, image, 0, 0, width, height, 0, 0,
                                     static_cast<double>(width) / sw,
                                     static_cast<double>(height) / sh, GDK_INTERP_HYPER, 255);
                bytes = encode(image, "tiff");
                g_object_unref(image);
            }
            g_object_unref(source);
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

std::optional<std::string> PixbufImages::pngFromBytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kBytesLimit) return std::nullopt;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                      bytes.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    std::optional<std::string> png;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf && gdk_pixbuf_get_width(pixbuf) <= kSideLimit &&
        gdk_pixbuf_get_height(pixbuf) <= kSideLimit)
        png = encode(pixbuf, "png");
    g_object_unref(loader);
    return png;
}

}  // namespace vardle::linux_source
