#include "host/served_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "platform/files.h"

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

namespace {

// A file opened inside a folder: its name (for the content type) and its bytes.
struct OpenedFile {
    std::string name;
    std::string bytes;
};

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// The path's segments, or nullopt when one of them could leave the folder or can't be a
// name: "." and ".." are refused outright rather than folded (the page never needs one),
// as is a NUL. Empty segments ("//", a trailing slash) name nothing and are passed over.
std::optional<std::vector<std::string>> segmentsOf(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string> out;
    size_t pos = 1;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(pos, end - pos);
        if (segment == "." || segment == "..") return std::nullopt;
        if (!segment.empty()) out.emplace_back(segment);
        pos = end + 1;
    }
    return out;
}

// Each step opened from the one before by its descriptor, never through a link: what is
// checked is what is read, whatever is renamed or linked into the folder meanwhile. The
// last step without blocking (a FIFO would otherwise hold the server).
Descriptor openBeneath(int folder, const std::vector<std::string>& steps, bool lastIsFolder) {
    Descriptor at(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; i < steps.size() && at.get() >= 0; ++i) {
        bool last = i + 1 == steps.size();
        int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
        flags |= last && !lastIsFolder ? O_NONBLOCK : O_DIRECTORY;
        at = Descriptor(::openat(at.get(), steps[i].c_str(), flags));
    }
    return at;
}

std::optional<std::string> readAll(int fd, size_t limit) {
    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > limit) return std::nullopt;
    }
}

// The regular file a URL path names in the folder: a folder gives its index.html; nothing
// through a link, nothing that isn't a regular file.
std::optional<OpenedFile> readBeneath(int folder, std::string_view urlPath) {
    auto steps = segmentsOf(urlPath);
    if (!steps) return std::nullopt;
    Descriptor file = openBeneath(folder, *steps, false);
    if (file.get() < 0) return std::nullopt;
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return std::nullopt;
    std::string name = steps->empty() ? "" : steps->back();
    if (S_ISDIR(st.st_mode)) {
        name = "index.html";
        file = Descriptor(
            ::openat(file.get(), "index.html", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0) return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    auto bytes = readAll(file.get(), kMaxFile);
    if (!bytes) return std::nullopt;
    return OpenedFile{name, std::move(*bytes)};
}

// A folder of the home by its relative path, each step without a link: a cache folder that
// is itself a link out of the home serves nothing. The home itself is the user's setting.
Descriptor openHomeFolder(const std::string& home, std::string_view relative) {
    Descriptor base(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.get() < 0) return base;
    auto steps = segmentsOf("/" + std::string(relative));
    if (!steps) return Descriptor();
    return openBeneath(base.get(), *steps, true);
}

HttpResponse answerFor(std::optional<OpenedFile> file, Images* images) {
    std::optional<std::string> content;
    const char* type = "";
    if (file) {
        type = contentTypeOf(file->name);
        content = std::move(file->bytes);
    }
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

}  // namespace

HttpResponse serveFile(const std::string& root, const std::string& path, Images* images) {
    Descriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return answerFor(std::nullopt, images);
    return answerFor(readBeneath(folder.get(), path), images);
}

HttpResponse serveHomeFile(Files& files, const std::string& path, Images* images) {
    std::string home = files.homeDirectory();
    std::optional<OpenedFile> file;
    if (path == kWallpaperPath) {
        Descriptor folder = openHomeFolder(home, "Library/Widgets");
        if (folder.get() >= 0) file = readBeneath(folder.get(), "/wallpaper_vardle2.png");
    } else if (path.rfind(kCachePrefix, 0) == 0) {
        Descriptor folder = openHomeFolder(home, "Library/Caches/vardle2");
        if (folder.get() >= 0)
            file =
                readBeneath(folder.get(), path.substr(std::string_view(kCachePrefix).size() - 1));
    }
    return answerFor(std::move(file), images);
}

}  // namespace vardle
