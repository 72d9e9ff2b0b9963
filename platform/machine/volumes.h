// The volumes, the disk-image tool and the icon drawing of a described machine.
#pragma once

#include <map>
#include <set>

#include "platform/disk_image_tool.h"
#include "platform/images.h"
#include "platform/machine/described_machine.h"
#include "platform/property_lists.h"
#include "platform/volumes.h"

namespace vardle {

// "volumes": [{"name": "Data", "path": "/Volumes/Data", "total": 1e11, "free": 2.5e10,
// "icon": "drive-harddisk"}, ...] in the system's order. "name_hex" gives a name's bytes
// instead (a label that is not UTF-8); a volume without "total" or "free" (or with null) has
// sizes that can't be read. A patch that adds or removes a path mounts or unmounts it: the
// observers hear of it on the machine's main loop, and the machine records "volume-mounted" or
// "volume-unmounted".
class MachineVolumes : public Volumes {
  public:
    explicit MachineVolumes(DescribedMachine& m);
    std::vector<VolumeInfo> mountedVolumes() override;
    std::optional<Icon> volumeIcon(const std::string& rootPath) override;
    uint64_t observeMounts(std::function<void()> changed) override;
    void stopObserving(uint64_t id) override;
    // Compares the mounted paths with the last ones seen and notifies the observers.
    void noticeMounts();

  private:
    std::set<std::string> paths();
    DescribedMachine& m_;
    std::set<std::string> seen_;
    std::map<uint64_t, std::function<void()>> observers_;
    uint64_t next_ = 1;
};

// "disk_images": {"images": [["/Volumes/Image", ...], ...]}: each attached image with the
// mount points of its volumes, answered as the tool's property list; {"output": "..."} gives
// the tool's answer as it stands; {"available": false} makes the tool fail to start. Each run
// is recorded as "spawn" with "tool": "disk-images".
class MachineDiskImageTool : public DiskImageTool {
  public:
    MachineDiskImageTool(DescribedMachine& m, PropertyLists& plists) : m_(m), plists_(plists) {}
    std::optional<std::string> info() override;

  private:
    DescribedMachine& m_;
    PropertyLists& plists_;
};

// "images": {"unreadable": ["icon-name", ...], "unwritable": true}: an icon named there can't
// be read; with "unwritable" no image file can be written. A drawn icon is written as a small
// uncompressed TIFF of the asked size; every write is recorded as "image-written".
class MachineImages : public Images {
  public:
    explicit MachineImages(DescribedMachine& m) : m_(m) {}
    bool writePng(const Icon& icon, const std::string& path) override;
    bool writeScaledTiff(const Icon& icon, int width, int height, const std::string& path) override;
    std::optional<std::string> pngFromBytes(std::string_view) override { return std::nullopt; }

  private:
    bool readable(const Icon& icon);
    DescribedMachine& m_;
};

// An uncompressed RGBA TIFF of width by height pixels, all of one colour.
std::string plainTiff(int width, int height, uint32_t rgba);

}  // namespace vardle
