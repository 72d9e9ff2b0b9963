#include "storage/vard_storage.h"

#include <algorithm>

#include "platform/text.h"

namespace vardle {

vardStorage::vardStorage(Volumes& volumes, DiskImageTool& tool, PropertyLists& plists,
                         SystemLog& log)
    : volumes_(volumes), tool_(tool), plists_(plists), log_(log) {
    clearArray();
    diskImages_.reset();
    updateMountedDiskImages();
    disksCount = 0;
    updatingNow = false;
}

void vardStorage::clearArray() {
    disksArray.fill(StorageInfo{});
}

std::string vardStorage::displayLabel(std::string_view raw) {
    std::string out;
    size_t i = 0;
    while (i < raw.size()) {
        // A NUL ends the name, as it would end the table's text.
        if (raw[i] == '\0') break;
        size_t n = utf8SequenceLength(raw, i);
        std::string_view piece = n ? raw.substr(i, n) : std::string_view("\xEF\xBF\xBD");
        if (out.size() + piece.size() > kLabelBytes) break;
        out += piece;
        i += n ? n : 1;
    }
    return out;
}

std::vector<VolumeInfo> vardStorage::panelVolumes() {
    std::vector<VolumeInfo> listed = volumes_.mountedVolumes();
    // Only the first sixteen volumes of the system's list are examined, disk images included.
    if (listed.size() > kMaxVolumes) listed.resize(kMaxVolumes);
    if (diskImages_)
        std::erase_if(listed, [&](const VolumeInfo& v) {
            return std::find(diskImages_->begin(), diskImages_->end(), v.rootPath) !=
                   diskImages_->end();
        });
    return listed;
}

void vardStorage::updateStorage() {
    updatingNow = true;
    clearArray();
    uint32_t j = 0;
    for (const VolumeInfo& v : panelVolumes()) {
        // A volume whose sizes can't be read is left out; the ones after it are still listed.
        if (!v.sizesKnown) continue;
        StorageInfo& e = disksArray[j];
        e.freeBytes = v.freeBytes;
        e.totalBytes = v.totalBytes;
        e.allFreeBytes = std::max(v.allFreeBytes, v.freeBytes);
        std::string label = displayLabel(v.name);
        std::copy(label.begin(), label.end(), e.diskLabel.begin());
        ++j;
    }
    disksCount = j;
    updatingNow = false;
}

std::vector<std::string> diskImageMountPoints(const PlistValue& answer) {
    std::vector<std::string> points;
    const PlistValue* images = answer.find("images");
    if (!images || !images->array()) return points;
    for (auto& image : *images->array()) {
        const PlistValue* entities = image.find("system-entities");
        if (!entities || !entities->array()) continue;
        for (auto& entity : *entities->array()) {
            const PlistValue* point = entity.find("mount-point");
            if (point && point->string()) points.push_back(*point->string());
        }
    }
    return points;
}

bool vardStorage::updateMountedDiskImages() {
    diskImages_.reset();
    std::optional<std::string> output = tool_.info();
    // A tool that can't be started is read as an answer that is not a property list.
    std::string error = "The disk-image tool could not be started.";
    std::optional<PlistValue> answer;
    if (output) answer = plists_.read(*output, error);
    if (!answer) {
        log_.log("vardle2 storage error: " + error);
        return false;
    }
    std::vector<std::string> points = diskImageMountPoints(*answer);
    if (!points.empty()) diskImages_ = std::move(points);
    return true;
}

}  // namespace vardle
