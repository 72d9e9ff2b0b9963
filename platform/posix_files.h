// The file system through POSIX calls.
#pragma once

#include "platform/files.h"

namespace vardle {

class PosixFiles : public Files {
  public:
    explicit PosixFiles(std::string home) : home_(std::move(home)) {}
    std::string homeDirectory() override { return home_; }
    bool exists(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    bool createDirectory(const std::string& path) override;
    bool removeTree(const std::string& path) override;
    std::optional<std::string> read(const std::string& path) override;
    bool write(const std::string& path, std::string_view bytes, bool atomic) override;
    bool isReadable(const std::string& path) override;
    bool append(const std::string& path, std::string_view bytes) override;
    bool createExclusive(const std::string& path, std::string_view bytes) override;

    // Reads at most limit bytes; for /proc and /sys files, whose size the kernel reports as
    // 0 or 4096 whatever they hold. Only a regular file is read: a folder, FIFO, device or
    // socket gives nullopt at once, never a wait.
    static std::optional<std::string> readLimited(const std::string& path, size_t limit);

  private:
    std::string home_;
};

}  // namespace vardle
