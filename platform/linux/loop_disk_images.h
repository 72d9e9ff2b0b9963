// The disk-image tool of the running system: the attached loop devices (a loop device with a
// backing file is an attached disk image) and the mount points of their volumes, partitions
// included, rendered as the property list the tool answers with.
#pragma once

#include <string>

#include "platform/disk_image_tool.h"
#include "platform/property_lists.h"

namespace vardle::linux_source {

class LoopDiskImages : public DiskImageTool {
  public:
    LoopDiskImages(std::string procRoot, std::string sysRoot, PropertyLists& plists)
        : proc_(std::move(procRoot)), sys_(std::move(sysRoot)), plists_(plists) {}
    std::optional<std::string> info() override;
    // The answer as a tree, before it is written out.
    PlistValue images();

  private:
    std::string proc_;
    std::string sys_;
    PropertyLists& plists_;
};

}  // namespace vardle::linux_source
