// The volumes and the disk-image tool of a described machine.
#pragma once

#include <map>
#include <set>

#include "platform/disk_image_tool.h"
#include "platform/images.h"  // Icon
#include "platform/machine/described_machine.h"
#include "platform/property_lists.h"
#include "platform/volumes.h"

namespace vardle {

// "volumes": [{"name": "Data", "path": "/Volumes/Data", "total": 1e11, "free": 2.5e10,
// "icon": "drive-harddisk"}, ...] in the system's order, with "device", "fstype", "free_all"
// (the free space with the administrator's reserve) and "hangs" (true: a share whose sizes
// never come in time) where a test needs them. "name_hex" gives a name's bytes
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

}  // namespace vardle
