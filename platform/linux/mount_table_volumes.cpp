#include "platform/linux/mount_table_volumes.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixmounts.h>
#include <glib-unix.h>
#include <libudev.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/linux/icon_theme.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

// Size queries in flight. A query runs on a thread of its own, so a file system that does not
// answer holds that thread only; the state outlives the source for threads still waiting.
struct MountTableVolumes::Probes {
    struct Result {
        bool done = false;
        bool ok = false;
        VolumeSizes sizes;
    };
    std::mutex lock;
    std::condition_variable answered;
    std::map<std::string, Result> byPath;  // one query at most per mount point
};

std::optional<VolumeSizes> statvfsSizes(const std::string& path) {
    struct statvfs s {};
    if (statvfs(path.c_str(), &s) != 0) return std::nullopt;
    uint64_t unit = s.f_frsize ? s.f_frsize : s.f_bsize;
    // Free is what the user may still write, not counting the blocks kept for root.
    return VolumeSizes{static_cast<uint64_t>(s.f_blocks) * unit,
                       static_cast<uint64_t>(s.f_bavail) * unit,
                       static_cast<uint64_t>(s.f_bfree) * unit};
}

namespace {
void setSizes(VolumeInfo& v, const VolumeSizes& s) {
    v.totalBytes = s.total;
    v.freeBytes = s.free;
    v.allFreeBytes = std::max(s.allFree, s.free);
}
}  // namespace

MountTableVolumes::MountTableVolumes(std::string procRoot, std::string sysRoot, SizeQuery query)
    : proc_(std::move(procRoot)),
      sys_(std::move(sysRoot)),
      query_(std::move(query)),
      probes_(std::make_shared<Probes>()) {
    udev_ = udev_new();
}

MountTableVolumes::~MountTableVolumes() {
    if (watchSource_) g_source_remove(watchSource_);
    if (watchFd_ >= 0) close(watchFd_);
    if (udev_) udev_unref(udev_);
}

std::vector<VolumeCandidate> MountTableVolumes::candidates() {
    auto text = PosixFiles::readLimited(joinPath(proc_, "self/mountinfo"), kMountTableLimit);
    if (!text) return {};
    return volumeCandidates(parseMountInfo(*text));
}

std::string MountTableVolumes::displayName(const VolumeCandidate& c) {
    const MountEntry& m = c.mount;
    // The label, as udev read it from the device (a user can't read the raw device).
    if (c.kind != VolumeKind::Network && m.major != 0 && udev_) {
        auto cached = labels_.find(m.id);
        if (cached == labels_.end()) {
            std::string label;
            if (udev_device* d =
                    udev_device_new_from_devnum(udev_, 'b', makedev(m.major, m.minor))) {
                if (const char* enc = udev_device_get_property_value(d, "ID_FS_LABEL_ENC"))
                    label = decodeUdevEscapes(enc);
                else if (const char* plain = udev_device_get_property_value(d, "ID_FS_LABEL"))
                    label = plain;
                udev_device_unref(d);
            }
            cached = labels_.emplace(m.id, label).first;
        }
        if (!cached->second.empty()) return cached->second;
    }
    if (c.kind == VolumeKind::Root) return kRootName;
    return lastPathComponent(m.target);
}

std::vector<VolumeInfo> MountTableVolumes::mountedVolumes() {
    std::vector<VolumeCandidate> list = candidates();
    auto probes = probes_;
    {
        std::lock_guard<std::mutex> g(probes->lock);
        for (auto& c : list) {
            const std::string& path = c.mount.target;
            if (probes->byPath.count(path)) continue;  // still waiting for the last query
            probes->byPath[path] = {};
            std::thread([probes, path, query = query_] {
                std::optional<VolumeSizes> sizes = query(path);
                std::lock_guard<std::mutex> lock(probes->lock);
                auto& r = probes->byPath[path];
                r.done = true;
                r.ok = sizes.has_value();
                if (sizes) r.sizes = *sizes;
                probes->answered.notify_all();
            }).detach();
        }
    }

    std::vector<VolumeInfo> out;
    std::unique_lock<std::mutex> g(probes->lock);
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(static_cast<int64_t>(kSizeBound * 1e6));
    probes->answered.wait_until(g, deadline, [&] {
        for (auto& c : list)
            if (!probes->byPath[c.mount.target].done) return false;
        return true;
    });
    std::vector<std::pair<size_t, Probes::Result>> results;
    for (size_t i = 0; i < list.size(); ++i) {
        auto it = probes->byPath.find(list[i].mount.target);
        if (it == probes->byPath.end()) continue;
        results.emplace_back(i, it->second);
        if (it->second.done) probes->byPath.erase(it);
    }
    g.unlock();

    for (auto& [i, r] : results) {
        const VolumeCandidate& c = list[i];
        VolumeInfo v;
        v.rootPath = c.mount.target;
        v.name = displayName(c);
        if (r.done && r.ok) {
            last_[v.rootPath] = r.sizes;
            setSizes(v, r.sizes);
        } else if (r.done) {
            last_.erase(v.rootPath);
            v.sizesKnown = false;
        } else if (auto kept = last_.find(v.rootPath); kept != last_.end()) {
            setSizes(v, kept->second);
        } else {
            v.sizesKnown = false;
        }
        out.push_back(std::move(v));
    }
    // What is no longer mounted is forgotten.
    std::set<int> ids;
    std::set<std::string> paths;
    for (auto& c : list) {
        ids.insert(c.mount.id);
        paths.insert(c.mount.target);
    }
    std::erase_if(labels_, [&](auto& l) { return !ids.count(l.first); });
    std::erase_if(last_, [&](auto& l) { return !paths.count(l.first); });
    return out;
}

bool MountTableVolumes::removable(const MountEntry& m) {
    if (m.target.rfind("/media/", 0) == 0 || m.target.rfind("/run/media/", 0) == 0) return true;
    if (m.major == 0) return false;
    std::string dev =
        joinPath(sys_, "dev/block/" + std::to_string(m.major) + ":" + std::to_string(m.minor));
    // A partition's own folder has no "removable"; its disk, the folder above, does.
    for (const char* rel : {"removable", "../removable"}) {
        auto flag = PosixFiles::readLimited(joinPath(dev, rel), 16);
        if (flag) return !flag->empty() && (*flag)[0] == '1';
    }
    return false;
}

std::optional<Icon> MountTableVolumes::volumeIcon(const std::string& rootPath) {
    for (auto& c : candidates()) {
        if (c.mount.target != rootPath) continue;
        // GIO's icon for the mount, read from the mount table without asking any service.
        GIcon* gicon = nullptr;
        if (GUnixMountEntry* entry = g_unix_mount_at(rootPath.c_str(), nullptr)) {
            gicon = g_unix_mount_guess_icon(entry);
            g_unix_mount_free(entry);
        }
        // The theme's icon of the kind of volume stands in for a folder icon (what a plain
        // path gets) or no icon.
        bool folder = false;
        if (gicon && G_IS_THEMED_ICON(gicon)) {
            const char* const* names = g_themed_icon_get_names(G_THEMED_ICON(gicon));
            folder = names && names[0] && std::string_view(names[0]).rfind("folder", 0) == 0;
        }
        const char* kind = c.kind == VolumeKind::Network ? "network-server"
                           : removable(c.mount)          ? "drive-removable-media"
                                                         : "drive-harddisk";
        if (!icons_) icons_ = std::make_unique<IconTheme>(standardDataDirs());
        std::optional<std::string> file;
        if (gicon && !folder) file = icons_->lookup(gicon, 32);
        if (!file) file = icons_->lookup(kind, 32);
        if (gicon) g_object_unref(gicon);
        return Icon{file.value_or("")};
    }
    return std::nullopt;
}

gboolean MountTableVolumes::mountsChanged(gint, GIOCondition, gpointer self) {
    auto* v = static_cast<MountTableVolumes*>(self);
    std::vector<std::function<void()>> targets;
    for (auto& [id, fn] : v->observers_) targets.push_back(fn);
    for (auto& fn : targets) fn();
    return G_SOURCE_CONTINUE;
}

uint64_t MountTableVolumes::observeMounts(std::function<void()> changed) {
    uint64_t id = nextObserver_++;
    observers_[id] = std::move(changed);
    // The kernel marks the mount table with a priority event whenever a mount comes or goes.
    if (watchFd_ < 0) {
        watchFd_ = open(joinPath(proc_, "self/mountinfo").c_str(), O_RDONLY | O_CLOEXEC);
        if (watchFd_ >= 0) {
            char buf[256];
            while (read(watchFd_, buf, sizeof buf) > 0) {
            }
            watchSource_ = g_unix_fd_add(watchFd_, static_cast<GIOCondition>(G_IO_PRI | G_IO_ERR),
                                         mountsChanged, this);
        }
    }
    return id;
}

void MountTableVolumes::stopObserving(uint64_t id) {
    observers_.erase(id);
    if (observers_.empty() && watchSource_) {
        g_source_remove(watchSource_);
        watchSource_ = 0;
        close(watchFd_);
        watchFd_ = -1;
    }
}

}  // namespace vardle::linux_source
