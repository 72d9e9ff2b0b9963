#include "storage/storage_panel.h"

#include "format/fixed_text.h"
#include "format/vard_wrapper.h"

namespace vardle {

std::string usedShareText(double freeBytes, double totalBytes) {
    if (!(totalBytes > 0)) return "0";
    return fixedText((totalBytes - freeBytes) / totalBytes * 53, 0);
}

ScriptValue::Array storagePanel(vardStorage& storage) {
    storage.updateStorage();
    ScriptValue::Array volumes;
    int32_t n = storage.getDiskCount();
    volumes.reserve(static_cast<size_t>(n));
    for (int16_t i = 0; i < n; ++i) {
        // Whole mebibytes as the getters give them, but from the full byte counts: a share of
        // more than 2 PiB would wrap in the getters' 32 bits.
        const StorageInfo& e = storage.entry(i);
        double free = static_cast<double>(e.freeBytes >> 20) * 1024 * 1024;
        double total = static_cast<double>(e.totalBytes >> 20) * 1024 * 1024;
        volumes.emplace_back(ScriptValue::Array{
            ScriptValue(std::string(storage.getStorageDiskLabel(i))), ScriptValue(free),
            ScriptValue(total), ScriptValue(vardWrapper::format(free)),
            ScriptValue(vardWrapper::format(total - free)),
            ScriptValue(usedShareText(free, total))});
    }
    return volumes;
}

ScriptValue::Array volumeBlocks(const vardStorage& storage) {
    ScriptValue::Array volumes;
    for (int16_t i = 0; i < storage.getDiskCount(); ++i) {
        const StorageInfo& e = storage.entry(i);
        volumes.emplace_back(
            ScriptValue::Array{ScriptValue(std::string(storage.getStorageDiskLabel(i))),
                               ScriptValue(static_cast<double>(e.totalBytes)),
                               ScriptValue(static_cast<double>(e.allFreeBytes)),
                               ScriptValue(static_cast<double>(e.freeBytes))});
    }
    return volumes;
}

std::string pathToDiskIcon(Files& files, Volumes& volumes, Images& images,
                           const std::string& cachesDir, const std::string& name) {
    // The name becomes a file name: one that could lead out of the folder has no icon.
    if (!isPlainFileName(name)) return "?";
    std::string path = joinPath(joinPath(cachesDir, "Icons/Disks"), name + ".tiff");
    if (files.exists(path)) return path;

    // The volume's place is the root folder of the mounted volume that has this name.
    std::optional<std::string> root;
    for (auto& v : volumes.mountedVolumes())
        if (vardStorage::displayLabel(v.name) == name) {
            root = v.rootPath;
            break;
        }
    if (!root) return "?";
    std::optional<Icon> icon = volumes.volumeIcon(*root);
    if (!icon) return "?";
    if (!images.writeScaledTiff(*icon, 32, 32, path)) return "x";
    return path;
}

}  // namespace vardle
