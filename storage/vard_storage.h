// The storage sampler: a fixed table of the mounted volumes with their free and total space and
// their display names, and the mount points of attached disk images, which the table leaves
// out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk_image_tool.h"
#include "platform/property_lists.h"
#include "platform/system_log.h"
#include "platform/volumes.h"

namespace vardle {

struct StorageInfo {
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    uint64_t allFreeBytes = 0;  // the reserved blocks included, for df's "used"
    // UTF-8, NUL-terminated, at most kLabelBytes of text, always whole characters.
    std::array<char, 32> diskLabel{};
    void* actualVolume = nullptr;  // reserved; never filled
};

class vardStorage {
  public:
    static constexpr int kMaxVolumes = 16;
    static constexpr size_t kLabelBytes = 30;

    // Reads the disk-image list once; reads no volume.
    vardStorage(Volumes& volumes, DiskImageTool& tool, PropertyLists& plists, SystemLog& log);

    // Zeroes the whole table.
    void clearArray();
    // Rebuilds the table from the system's volume list, disk images left out.
    void updateStorage();
    // The volumes the table is built from: the first kMaxVolumes of the system's list, disk
    // images left out, each as the system gave it (sizes known or not). Lists them afresh.
    std::vector<VolumeInfo> panelVolumes();
    // Asks the disk-image tool for the mount points of attached disk images. false (and a log
    // line) when its answer is not a property list; the list is then empty until the next
    // successful read.
    bool updateMountedDiskImages();

    int32_t getDiskCount() const { return static_cast<int32_t>(disksCount); }
    // Whole mebibytes, low 32 bits, as the page's interface gives them.
    int32_t getStorageFree(int16_t i) const {
        return static_cast<int32_t>(static_cast<uint32_t>(disksArray[i].freeBytes >> 20));
    }
    int32_t getStorageTotal(int16_t i) const {
        return static_cast<int32_t>(static_cast<uint32_t>(disksArray[i].totalBytes >> 20));
    }
    const char* getStorageDiskLabel(int16_t i) const { return disksArray[i].diskLabel.data(); }
    const StorageInfo& entry(int16_t i) const { return disksArray[i]; }

    // The mount points of the attached disk images; none when there are none or the list was
    // unreadable.
    const std::optional<std::vector<std::string>>& diskImages() const { return diskImages_; }
    bool isUpdatingNow() const { return updatingNow; }

    // A name as the table holds it: bytes that are not UTF-8 become U+FFFD, then the text is
    // cut to at most kLabelBytes bytes on a character boundary.
    static std::string displayLabel(std::string_view raw);

  private:
    Volumes& volumes_;
    DiskImageTool& tool_;
    PropertyLists& plists_;
    SystemLog& log_;

    std::array<StorageInfo, kMaxVolumes> disksArray{};
    uint32_t disksCount = 0;
    bool updatingNow = false;
    std::optional<std::vector<std::string>> diskImages_;
};

// The mount points an answer of the disk-image tool lists: "images", then each image's
// "system-entities", then each entity's "mount-point". Missing or mistyped entries add nothing.
std::vector<std::string> diskImageMountPoints(const PlistValue& answer);

}  // namespace vardle
