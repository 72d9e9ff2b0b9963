// The file system, as the core uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardle {

class Files {
  public:
    virtual ~Files() = default;
    virtual std::string homeDirectory() = 0;
    virtual bool exists(const std::string& path) = 0;
    virtual bool isDirectory(const std::string& path) = 0;
    // One level: the parent must exist.
    virtual bool createDirectory(const std::string& path) = 0;
    // Removes a file, or a folder with everything in it. Links are removed, never followed.
    virtual bool removeTree(const std::string& path) = 0;
    virtual std::optional<std::string> read(const std::string& path) = 0;
    // atomic: written to a temporary file beside the target and renamed over it.
    virtual bool write(const std::string& path, std::string_view bytes, bool atomic) = 0;
    // Whether the file can be opened for reading.
    virtual bool isReadable(const std::string& path) = 0;
    // Adds bytes at the end of an existing file in one append-only write, so that writers at
    // the same moment never lose each other's bytes; false when there is no file.
    virtual bool append(const std::string& path, std::string_view bytes) = 0;
    // Creates the file holding bytes only when nothing is at path yet; the file appears whole
    // or not at all. False when something is there already or the write failed. A symbolic
    // link at path is followed: the file is made at its target.
    virtual bool createExclusive(const std::string& path, std::string_view bytes) = 0;
};

// Creates the folder and the missing folders above it.
void createDirectoryWithParents(Files& files, const std::string& path);

// Joins two path pieces with one slash, as stringByAppendingPathComponent: does.
std::string joinPath(std::string_view base, std::string_view component);
// The path less its last component.
std::string deleteLastPathComponent(std::string_view path);
// The last path component.
std::string lastPathComponent(std::string_view path);
// True when name is a single path component that stays in its folder: not empty, not "." or
// "..", and without a slash or NUL.
bool isPlainFileName(std::string_view name);

}  // namespace vardle
