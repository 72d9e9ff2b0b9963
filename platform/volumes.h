// Mounted volumes: the system's list with names, root folders and sizes, their icons, and word
// of volumes mounted and unmounted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/images.h"

namespace vardle {

struct VolumeInfo {
    // The display name as the system holds it. Not necessarily UTF-8: a label in a code page
    // arrives as its own bytes.
    std::string name;
    // The absolute path of the volume's root folder.
    std::string rootPath;
    // false when the volume's sizes can't be read (a folder the user may not enter, a network
    // share that has never answered); the two counts are then 0.
    bool sizesKnown = true;
    uint64_t totalBytes = 0;
    // What the user may still write.
    uint64_t freeBytes = 0;
    // Free space with the blocks kept for the administrator counted in.
    uint64_t allFreeBytes = 0;
    // Where the file system is mounted from ("/dev/nvme0n1p2", "server:/share") and its type
    // ("ext4", "nfs4"); empty where the system doesn't say.
    std::string device;
    std::string fsType;
    // false when the sizes didn't come in time for this listing (a share whose server is
    // gone): they are then the last ones read, or unknown.
    bool answered = true;
};

class Volumes {
  public:
    virtual ~Volumes() = default;
    // The mounted volumes in the system's order. Volumes that may be disk images come after
    // every other one, so a table of the first entries holds the real volumes.
    virtual std::vector<VolumeInfo> mountedVolumes() = 0;
    // The icon of the volume whose root folder is rootPath, as the desktop shows it (on the
    // real machine the image file the icon theme resolved, empty when no theme has one);
    // nullopt when nothing is mounted there.
    virtual std::optional<Icon> volumeIcon(const std::string& rootPath) = 0;
    // Calls changed on the main loop whenever a volume is mounted or unmounted. Returns an id
    // for stopObserving.
    virtual uint64_t observeMounts(std::function<void()> changed) = 0;
    virtual void stopObserving(uint64_t id) = 0;
};

}  // namespace vardle
