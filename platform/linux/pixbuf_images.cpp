#include "platform/linux/pixbuf_images.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/posix_files.h"

namespace vardle::linux_source {

namespace {

// An icon larger than this on a side is not an icon; nor is one of more pixels than this
// (a 2048 x 2048 image): decoding it would hold the main loop for seconds and take
// gigabytes, and every page call waits meanwhile. A scalable image is drawn at the size
// asked for, whatever size it states.
constexpr int kSideLimit = 8192;
constexpr int64_t kPixelLimit = 2048 * 2048;
constexpr size_t kBytesLimit = 32 << 20;
// The loader is fed this much at a time, so that a header stating too large a size stops
// the decode before any pixel of it is read.
constexpr size_t kPieceBytes = 4096;

// The loader's type from the magic bytes or the file's extension: the image library's own
// sniffing needs the desktop's MIME database, which a trimmed data folder may not have.
const char* typeOf(std::string_view bytes, const std::string& name) {
    if (bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") return "png";
    if (bytes.substr(0, 4) == std::string_view("II*\0", 4) ||
        bytes.substr(0, 4) == std::string_view("MM\0*", 4))
        return "tiff";
    if (bytes.substr(0, 3) == "\xff\xd8\xff") return "jpeg";
    if (bytes.substr(0, 4) == "GIF8") return "gif";
    if (bytes.substr(0, 9) == "/* XPM */") return "xpm";
    auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (ext == "svg" || ext == "svgz") return "svg";
    if (ext == "xpm") return "xpm";
    return nullptr;
}

// What the decode is asked for and what its header said.
struct Decode {
    int width = 0, height = 0;  // the size needed; 0: the image's own
    bool tooBig = false;
};

void sizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto& d = *static_cast<Decode*>(data);
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    bool scalable = format && gdk_pixbuf_format_is_scalable(format);
    if (scalable && d.width > 0) {
        gdk_pixbuf_loader_set_size(loader, d.width, d.height);
        return;
    }
    if (width <= 0 || height <= 0 || width > kSideLimit || height > kSideLimit ||
        static_cast<int64_t>(width) * height > kPixelLimit) {
        d.tooBig = true;
        // A size of 0 is the loaders' own sign to stop at the header.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

// The decoded image, or nullptr. The caller owns it.
GdkPixbuf* decode(std::string_view bytes, const std::string& name, int width = 0, int height = 0) {
    if (bytes.empty() || bytes.size() > kBytesLimit) return nullptr;
    const char* type = typeOf(bytes, name);
    GdkPixbufLoader* loader =
        type ? gdk_pixbuf_loader_new_with_type(type, nullptr) : gdk_pixbuf_loader_new();
    if (!loader) return nullptr;
    Decode d{width, height};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePrepared), &d);
    bool ok = true;
    for (size_t at = 0; ok && !d.tooBig && at < bytes.size(); at += kPieceBytes) {
        size_t n = std::min(kPieceBytes, bytes.size() - at);
        ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at), n,
                                     nullptr);
    }
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok && !d.tooBig ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

// The image file at path, decoded at the size needed (0: its own), or nullptr. A file that
// could not be decoded is not tried again until it changes (its size or time of change): an
// icon asked for at every refresh costs its decode once.
GdkPixbuf* PixbufImages::decodeFile(const std::string& path, int width, int height) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return nullptr;
    FileState state{static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                    static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<uint64_t>(st.st_ino)};
    auto refused = refused_.find(path);
    if (refused != refused_.end() && refused->second == state) return nullptr;
    GdkPixbuf* pixbuf = nullptr;
    if (auto bytes = PosixFiles::readLimited(path, kBytesLimit + 1))
        pixbuf = decode(*bytes, path, width, height);
    if (pixbuf) {
        refused_.erase(path);
    } else {
        // Kept bounded: a machine has only so many icons, and forgetting one costs a decode.
        if (refused_.size() >= kRefusalsKept) refused_.clear();
        refused_[path] = state;
    }
    return pixbuf;
}

namespace {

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
    if (GdkPixbuf* pixbuf = decodeFile(icon.source, 0, 0)) {
        bytes = encode(pixbuf, "png");
        g_object_unref(pixbuf);
    }
    bool written = bytes && PosixFiles("").write(path, *bytes, true);
    events_.event(
        "image-written",
        Json::Object{
            {"path", path}, {"format", "png"}, {"icon", icon.source}, {"written", written}});
    return written;
}

bool PixbufImages::writeScaledTiff(const Icon& icon, int width, int height,
                                   const std::string& path) {
    std::optional<std::string> bytes;
    if (width > 0 && height > 0 && width <= kSideLimit && height <= kSideLimit) {
        // The whole icon into the new image, stretched as drawing from its full rectangle
        // into the target's does.
        if (GdkPixbuf* source = decodeFile(icon.source, width, height)) {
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
    GdkPixbuf* pixbuf = decode(bytes, "");
    if (!pixbuf) return std::nullopt;
    auto png = encode(pixbuf, "png");
    g_object_unref(pixbuf);
    return png;
}

}  // namespace vardle::linux_source
