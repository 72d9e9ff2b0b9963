/*
 * Builds the disk-image answer by joining two sources: the block devices under sys name each loop
 * device and its backing file, and the mount table under proc tells where it is mounted. The join
 * key is the major and minor device number, not the device path. Everything is read afresh for
 * each answer, and info only writes the resulting tree out as XML.
 */
#include "platform/linux/loop_disk_images.h"

#include <dirent.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/linux/mount_table.h"
#include "platform/linux/proc_text.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

namespace {

std::vector<std::string> folderNames(const std::string& path) {
    std::vector<std::string> names;
    // A folder that can't be opened gives an empty list, so a system without it simply has no
    // images.
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    // Numeric order, so loop2 comes before loop10.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

std::string firstLine(std::string text) {
    auto end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    return text;
}

// "7:3" from a device's "dev" file.
std::optional<std::pair<unsigned, unsigned>> deviceNumber(const std::string& devFile) {
    auto text = PosixFiles::readLimited(devFile, 64);
    if (!text) return std::nullopt;
    std::string line = firstLine(*text);
    auto colon = line.find(':');
    if (colon == std::string::npos) return std::nullopt;
    auto ma = parseUnsigned(std::string_view(line).substr(0, colon));
    auto mi = parseUnsigned(std::string_view(line).substr(colon + 1));
    // Both halves must parse and fit 32 bits before the casts below. For "7:3" the colon is at
    // index 1, giving 7 and 3.
    if (!ma || !mi || *ma > 0xFFFFFFFFu || *mi > 0xFFFFFFFFu) return std::nullopt;
    return std::make_pair(static_cast<unsigned>(*ma), static_cast<unsigned>(*mi));
}

}  // namespace

PlistValue LoopDiskImages::images() {
    std::vector<MountEntry> table;
    // If the table can't be read it stays empty: images are still listed, only without mount
    // points.
    if (auto text = PosixFiles::readLimited(joinPath(proc_, "self/mountinfo"), kMountTableLimit))
        table = parseMountInfo(*text);

    PlistValue::Array list;
    std::string block = joinPath(sys_, "block");
    for (auto& name : folderNames(block)) {
        if (name.rfind("loop", 0) != 0) continue;
        std::string dev = joinPath(block, name);
        // Only a loop device with a backing file holds an image.
        auto backing = PosixFiles::readLimited(joinPath(dev, "loop/backing_file"), 8192);
        if (!backing || firstLine(*backing).empty()) continue;

        // The device and its partitions (loop0p1, ...), each a system entity.
        std::vector<std::pair<std::string, std::string>> devices = {{name, dev}};
        // The added "p" matters: for loop1 it accepts loop1p1 and passes over the device's other
        // folders, such as its loop folder.
        for (auto& part : folderNames(dev))
            if (part.rfind(name + "p", 0) == 0) devices.emplace_back(part, joinPath(dev, part));

        PlistValue::Array entities;
        for (auto& [devName, devPath] : devices) {
            PlistValue::Dictionary entity = {{"dev-entry", PlistValue("/dev/" + devName)}};
            // A device without a readable number keeps its dev-entry and just lacks a mount point.
            if (auto number = deviceNumber(joinPath(devPath, "dev"))) {
                for (auto& m : table)
                    if (m.major == number->first && m.minor == number->second) {
                        entity.emplace_back("mount-point", PlistValue(m.target));
                        // An entity carries one mount point, so the first match in table order
                        // wins when a device is mounted several times.
                        break;
                    }
            }
            entities.emplace_back(std::move(entity));
        }
        list.emplace_back(PlistValue::Dictionary{
            {"image-path", PlistValue(firstLine(*backing))},
            {"system-entities", PlistValue(std::move(entities))},
        });
    }
    return PlistValue::Dictionary{{"images", PlistValue(std::move(list))}};
}

std::optional<std::string> LoopDiskImages::info() {
    return plists_.write(images(), PlistFormat::Xml);
}

}  // namespace vardle::linux_source
