/*
 * Serves mounted volumes, their icons and disk-image listings from the machine description, read
 * afresh on each call. Between calls it keeps the paths last seen and the registered observers. A
 * check compares the described paths with those last seen, records what came and went, and
 * schedules a callback for each change, so observers hear of an edited description only after that
 * check has been run.
 */
#include "platform/machine/volumes.h"

#include <limits>

#include "platform/machine/hex_bytes.h"

namespace vardle {

namespace {

uint64_t byteCount(const Json& j) {
    double d = j.asDouble(0);
    // The negation sends NaN to 0 along with zero and negative sizes.
    if (!(d > 0)) return 0;
    // Capped just short of 2^64 (about 1.845e19), from where the cast to uint64_t would be
    // undefined.
    if (d >= 1.8e19) return std::numeric_limits<uint64_t>::max();
    // Integers avoid the double, which is exact only up to 2^53: 9007199254740993 would come out
    // as 9007199254740992.
    if (j.isInteger()) return static_cast<uint64_t>(j.asInt());
    return static_cast<uint64_t>(d);
}

}  // namespace

MachineVolumes::MachineVolumes(DescribedMachine& m) : m_(m) {
    // Volumes there from the start count as known, so the first check doesn't report them as
    // mounted.
    seen_ = paths();
}

std::set<std::string> MachineVolumes::paths() {
    std::set<std::string> out;
    for (auto& v : m_.description()["volumes"].asArray())
        if (v["path"].isString()) out.insert(v["path"].asString());
    return out;
}

std::vector<VolumeInfo> MachineVolumes::mountedVolumes() {
    std::vector<VolumeInfo> out;
    for (auto& v : m_.description()["volumes"].asArray()) {
        if (!v.isObject()) continue;
        VolumeInfo info;
        // The hex form wins over "name" and can give a name that isn't valid UTF-8.
        info.name =
            v["name_hex"].isString() ? hexBytes(v["name_hex"].asString()) : v["name"].asString();
        info.rootPath = v["path"].asString();
        info.device = v["device"].asString();
        info.fsType = v["fstype"].asString();
        // A share that hangs: its sizes never come in time.
        info.answered = !v["hangs"].asBool(false);
        // One missing size makes both unknown, and the byte counts are then not filled in.
        info.sizesKnown = info.answered && v["total"].isNumber() && v["free"].isNumber();
        if (info.sizesKnown) {
            info.totalBytes = byteCount(v["total"]);
            info.freeBytes = byteCount(v["free"]);
            // "free_all": the free space with the administrator's reserve; the user's free
            // space where the description doesn't say.
            info.allFreeBytes =
                v["free_all"].isNumber() ? byteCount(v["free_all"]) : info.freeBytes;
        }
        out.push_back(std::move(info));
    }
    return out;
}

std::optional<Icon> MachineVolumes::volumeIcon(const std::string& rootPath) {
    // The first volume with this path decides. One without an icon gets the default name, and an
    // unknown path gives no icon.
    for (auto& v : m_.description()["volumes"].asArray())
        if (v["path"].isString() && v["path"].asString() == rootPath)
            return Icon{v["icon"].isString() ? v["icon"].asString() : "drive-harddisk"};
    return std::nullopt;
}

uint64_t MachineVolumes::observeMounts(std::function<void()> changed) {
    // Numbers count up and aren't handed out again, so an id held by a waiting callback can't come
    // to mean a later observer.
    observers_[next_] = std::move(changed);
    return next_++;
}

void MachineVolumes::stopObserving(uint64_t id) {
    observers_.erase(id);
}

void MachineVolumes::noticeMounts() {
    std::set<std::string> now = paths();
    int changes = 0;
    // Unmounts are recorded before mounts. A volume whose path goes from /a to /b counts as two
    // changes and brings two notifications.
    for (auto& p : seen_)
        if (!now.count(p)) {
            m_.record("volume-unmounted", Json::Object{{"path", p}});
            ++changes;
        }
    for (auto& p : now)
        if (!seen_.count(p)) {
            m_.record("volume-mounted", Json::Object{{"path", p}});
            ++changes;
        }
    // Without this update the next check would report the same changes again.
    seen_ = std::move(now);
    // One notification a change, delivered on the main loop as the system's are, to those
    // observing when it happened and still observing when it arrives.
    std::vector<uint64_t> ids;
    for (auto& [id, fn] : observers_) ids.push_back(id);
    for (int i = 0; i < changes; ++i)
        m_.schedule(0, [this, ids] {
            for (uint64_t id : ids)
                if (auto it = observers_.find(id); it != observers_.end()) {
                    // Called through a copy, because the function may stop its own observing,
                    // which erases the stored one while it runs.
                    auto fn = it->second;
                    fn();
                }
        });
}

std::optional<std::string> MachineDiskImageTool::info() {
    const Json& d = m_.description()["disk_images"];
    bool available = d["available"].asBool(true);
    // The attempt is recorded even when the tool can't start.
    m_.record("spawn", Json::Object{{"tool", "disk-images"}, {"started", available}});
    if (!available) return std::nullopt;
    // Text output is passed on as it is, and "images" is then ignored.
    if (d["output"].isString()) return d["output"].asString();
    PlistValue::Array images;
    // Each image is a list of mount points: [["/Volumes/A", "/Volumes/B"]] becomes one image with
    // two system entities.
    for (auto& image : d["images"].asArray()) {
        PlistValue::Array entities;
        for (auto& point : image.asArray())
            entities.emplace_back(PlistValue::Dictionary{{"mount-point", point.asString()}});
        images.emplace_back(PlistValue::Dictionary{{"system-entities", std::move(entities)}});
    }
    return plists_.write(PlistValue::Dictionary{{"images", std::move(images)}}, PlistFormat::Xml);
}

}  // namespace vardle
