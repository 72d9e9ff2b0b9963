// The mount table (/proc/self/mountinfo) read through libmount, and the volumes a user sees
// in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardle::linux_source {

// The most of a mount table read: thousands of mounts fit in it.
constexpr size_t kMountTableLimit = 8u << 20;

struct MountEntry {
    int id = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;    // the folder of the file system that is mounted (bind mounts: a part)
    std::string target;  // the mount point, unescaped
    std::string fsType;
    std::string source;
    std::string fsOptions;  // the file system's own options
    bool networkType = false;
    bool pseudoType = false;
};

// The entries of a mount table's text, in table order; lines that can't be read are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

enum class VolumeKind { Root, Block, Network, DiskImage };

struct VolumeCandidate {
    MountEntry mount;
    VolumeKind kind = VolumeKind::Block;
};

// The mounts a user calls volumes, in the order they are listed: the root file system first,
// then file systems on block devices and network shares in table order, then loop-backed
// mounts (disk images). Pseudo file systems are left out, and a device mounted twice is listed
// once, where it is first mounted.
std::vector<VolumeCandidate> volumeCandidates(const std::vector<MountEntry>& table);

// The loop-device major number: mounts of these devices are disk images.
constexpr unsigned kLoopMajor = 7;

// Decodes the \xNN escapes udev writes into encoded property values (ID_FS_LABEL_ENC); other
// bytes pass unchanged, a malformed escape stays as written.
std::string decodeUdevEscapes(std::string_view encoded);

}  // namespace vardle::linux_source
