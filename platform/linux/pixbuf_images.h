// Images through GdkPixbuf: icon files of any format its loaders read, PNG and TIFF out.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/events.h"
#include "platform/images.h"

struct _GdkPixbuf;

namespace vardle::linux_source {

class PixbufImages : public Images {
  public:
    explicit PixbufImages(EventSink& events) : events_(events) {}
    bool writePng(const Icon& icon, const std::string& path) override;
    bool writeScaledTiff(const Icon& icon, int width, int height, const std::string& path) override;
    std::optional<std::string> pngFromBytes(std::string_view bytes) override;

  private:
    // What tells one version of a file from another.
    struct FileState {
        int64_t size, seconds, nanoseconds;
        uint64_t inode;
        bool operator==(const FileState&) const = default;
    };
    static constexpr size_t kRefusalsKept = 256;

    _GdkPixbuf* decodeFile(const std::string& path, int width, int height);

    EventSink& events_;
    std::map<std::string, FileState> refused_;  // files that could not be decoded, by path
};

}  // namespace vardle::linux_source
