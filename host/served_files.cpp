#include "host/served_files.h"

#include <map>

#include "host/request_guard.h"
#include "platform/files.h"
#include "platform/posix_files.h"

namespace vardle {

namespace {

constexpr size_t kMaxFile = 64u << 20;
constexpr const char* kWallpaperPath = "/wallpaper.png";
constexpr const char* kCachePrefix = "/cache/";

}  // namespace

void setSafeHeaders(HttpResponse& r) {
    r.set("Cache-Control", "no-store");
    r.set("X-Content-Type-Options", "nosniff");
    r.set("Cross-Origin-Resource-Policy", "same-origin");
    r.set("X-Frame-Options", "DENY");
    r.set("Content-Security-Policy", "frame-ancestors 'none'");
    r.set("Referrer-Policy", "no-referrer");
}

const char* contentTypeOf(const std::string& path) {
    static const std::map<std::string, const char*> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".tiff", "image/tiff"},
        {".tif", "image/tiff"},
        {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
        {".plist", "application/xml"},
        {".txt", "text/plain; charset=utf-8"},
        {".ico", "image/x-icon"},
    };
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        auto it = types.find(path.substr(dot));
        if (it != types.end()) return it->second;
    }
    return "application/octet-stream";
}

std::string injectBridge(std::string html) {
    static const std::string tag = "<script src=\"/_vardle/bridge.js\"></script>";
    size_t head = html.find("<head");
    if (head != std::string::npos) {
        size_t close = html.find('>', head);
        if (close != std::string::npos) return html.insert(close + 1, tag);
    }
    size_t doctype = html.find("<!");
    if (doctype != std::string::npos) {
        size_t close = html.find('>', doctype);
        if (close != std::string::npos) return html.insert(close + 1, tag);
    }
    return tag + html;
}

std::optional<std::string> homeFile(Files& files, const std::string& path) {
    std::string home = files.homeDirectory();
    if (path == kWallpaperPath)
        return resolveInFolder(joinPath(home, "Library/Widgets"), "/wallpaper_vardle2.png")
            .value_or("");
    if (path.rfind(kCachePrefix, 0) == 0)
        return resolveInFolder(joinPath(home, "Library/Caches/vardle2"),
                               path.substr(std::string_view(kCachePrefix).size() - 1))
            .value_or("");
    return std::nullopt;
}

HttpResponse serveFile(const std::string& root, const std::string& path, Images* images) {
    return fileAnswer(resolveInFolder(root, path), images);
}

HttpResponse fileAnswer(const std::optional<std::string>& file, Images* images) {
    bool found = file && !file->empty();
    auto content = found ? PosixFiles::readLimited(*file, kMaxFile) : std::nullopt;
    const char* type = found ? contentTypeOf(*file) : "";
    if (content && std::string(type) == "image/tiff") {
        content = images ? images->pngFromBytes(*content) : std::nullopt;
        type = "image/png";
    }
    if (!content) {
        HttpResponse missing = HttpResponse::text(404, "not found\n");
        setSafeHeaders(missing);
        return missing;
    }
    if (std::string(type).rfind("text/html", 0) == 0) *content = injectBridge(std::move(*content));
    HttpResponse r = HttpResponse::typed(200, std::move(*content), type);
    setSafeHeaders(r);
    return r;
}

}  // namespace vardle
