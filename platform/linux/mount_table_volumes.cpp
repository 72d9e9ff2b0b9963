#include "platform/linux/mount_table_volumes.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixmounts.h>
#include <glib-unix.h>
#include <libudev.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/linux/icon_theme.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

// Size queries in flight, answered by one worker that stays between refreshes, so a refresh
// costs a hand-over and no thread. A file system that does not answer holds the worker that
// asked it: once a query has taken longer than kStuck, that worker is left to it (it ends when
// the query returns) and a new one takes the rest of the queue. A hung share costs one thread
// once, never one a refresh: its mount point stays pending and is not asked again until it
// answers. The state outlives the source for workers still waiting.
struct MountTableVolumes::Probes {
    struct Result {
        bool done = false;
        bool ok = false;
        uint64_t total = 0;
        uint64_t free = 0;
        uint64_t allFree = 0;
    };
    static constexpr std::chrono::milliseconds kStuck{50};
    std::mutex lock;
    std::condition_variable wake, answered;
    std::map<std::string, Result> byPath;  // one query at most per mount point
    std::deque<std::string> queue;
    uint64_t current = 0;  // the worker that takes the queue
    bool busy = false;     // the current worker is in a query
    std::chrono::steady_clock::time_point busySince;
    bool stop = false;

    // Starts a worker that takes the queue from now on; the lock is held.
    static void startWorker(const std::shared_ptr<Probes>& self, const SizeQuery& query) {
        uint64_t id = ++self->current;
        self->busy = false;
        std::thread([self, id, query] {
            std::unique_lock<std::mutex> g(self->lock);
            for (;;) {
                self->wake.wait(
                    g, [&] { return self->stop || self->current != id || !self->queue.empty(); });
                if (self->stop || self->current != id) return;
                std::string path = std::move(self->queue.front());
                self->queue.pop_front();
                self->busy = true;
                self->busySince = std::chrono::steady_clock::now();
                g.unlock();
                std::optional<VolumeSizes> sizes = query(path);
                g.lock();
                if (self->current == id) self->busy = false;
                auto& r = self->byPath[path];
                r.done = true;
                r.ok = sizes.has_value();
                if (sizes) {
                    r.total = sizes->total;
                    r.free = sizes->free;
                    r.allFree = sizes->allFree;
                }
                // The caller waits for all of its volumes: one wake-up when the queue is done,
                // not one a volume (a worker held up is noticed by the caller's own timer).
                if (self->queue.empty()) self->answered.notify_all();
            }
        }).detach();
    }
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

MountTableVolumes::MountTableVolumes(std::string procRoot, std::string sysRoot, SizeQuery query)
    : proc_(std::move(procRoot)),
      sys_(std::move(sysRoot)),
      query_(std::move(query)),
      probes_(std::make_shared<Probes>()),
      table_(joinPath(proc_, "self/mountinfo"), kMountTableLimit, &replaced_) {
    udev_ = udev_new();
    changeFd_ = open(joinPath(proc_, "self/mountinfo").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct statfs fs {};
    kernelTable_ = changeFd_ >= 0 && fstatfs(changeFd_, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

MountTableVolumes::~MountTableVolumes() {
    {
        std::lock_guard<std::mutex> g(probes_->lock);
        probes_->stop = true;
        probes_->wake.notify_all();
    }
    if (changeFd_ >= 0) close(changeFd_);
    if (watchSource_) g_source_remove(watchSource_);
    if (watchFd_ >= 0) close(watchFd_);
    if (udev_) udev_unref(udev_);
}

bool MountTableVolumes::tableChanged() {
    if (!parsed_ || !kernelTable_) return true;
    // The poll takes the mark off, so it comes before the reading: a mount made between the
    // two is in the text read, and marks the table again for the next refresh.
    pollfd p{changeFd_, POLLPRI, 0};
    return poll(&p, 1, 0) != 0;
}

const std::vector<VolumeCandidate>& MountTableVolumes::candidates() {
    if (!tableChanged()) return candidates_;
    replaced_.check();
    std::optional<std::string_view> text = table_.read();
    if (!text) {
        examinedNames_.clear();
        examinedWays_.clear();
        candidates_.clear();
        parsed_ = false;
        return candidates_;
    }
    if (!kernelTable_) {
        // A fixture tree's table is not marked when it is rewritten; the same text is the
        // same table.
        if (parsed_ && *text == lastText_) return candidates_;
        lastText_ = *text;
    }
    candidates_ = volumeCandidates(parseMountInfo(*text));
    examinedNames_.clear();
    examinedWays_.clear();
    parsed_ = true;
    return candidates_;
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
    const std::vector<VolumeCandidate>& all = candidates();
    size_t examined = std::min(all.size(), kExaminedVolumes);
    // What each examined volume is: its name (kept while the table stays the same), and
    // whether its sizes are asked for, and where. A local disk's file system answers statvfs
    // from the counters it keeps in memory, without touching the device, so it is asked in
    // place: a hand-over costs more than the answer. Network shares and FUSE file systems (a
    // process of their own answers) may never answer; they go to the worker.
    if (examinedNames_.size() != examined) {
        examinedNames_.clear();
        examinedWays_.clear();
        for (size_t i = 0; i < examined; ++i) {
            const MountEntry& m = all[i].mount;
            examinedNames_.push_back(displayName(all[i]));
            Way way = Way::OnWorker;
            if (all[i].kind == VolumeKind::DiskImage)
                way = Way::NotAsked;
            else if (!m.networkType && m.fsType.rfind("fuse", 0) != 0 &&
                     m.source.rfind("/dev/", 0) == 0)
                way = Way::InPlace;
            examinedWays_.push_back(way);
        }
    }
    std::vector<VolumeInfo> out;
    out.reserve(examined);
    bool anyOnWorker = false;
    for (size_t i = 0; i < examined; ++i) {
        const MountEntry& m = all[i].mount;
        VolumeInfo& v = out.emplace_back();
        v.rootPath = m.target;
        v.name = examinedNames_[i];
        v.device = m.source;
        v.fsType = m.fsType;
        switch (examinedWays_[i]) {
            case Way::InPlace:
                if (std::optional<VolumeSizes> sizes = query_(m.target)) {
                    v.totalBytes = sizes->total;
                    v.freeBytes = sizes->free;
                    v.allFreeBytes = sizes->allFree;
                } else {
                    v.sizesKnown = false;
                }
                break;
            case Way::NotAsked:
                v.sizesKnown = false;
                break;
            case Way::OnWorker:
                anyOnWorker = true;
                break;
        }
    }
    if (anyOnWorker) sizesFromWorker(out);
    // What is no longer listed is forgotten.
    if (labels_.size() > examined || last_.size() > examined) {
        std::set<int> ids;
        std::set<std::string> paths;
        for (size_t i = 0; i < examined; ++i) {
            ids.insert(all[i].mount.id);
            paths.insert(all[i].mount.target);
        }
        std::erase_if(labels_, [&](auto& l) { return !ids.count(l.first); });
        std::erase_if(last_, [&](auto& l) { return !paths.count(l.first); });
    }
    return out;
}

void MountTableVolumes::sizesFromWorker(std::vector<VolumeInfo>& out) {
    auto onWorker = [&](size_t i) { return examinedWays_[i] == Way::OnWorker; };
    auto probes = probes_;
    std::unique_lock<std::mutex> g(probes->lock);
    bool queued = false;
    for (size_t i = 0; i < out.size(); ++i) {
        if (!onWorker(i)) continue;
        const std::string& path = out[i].rootPath;
        if (probes->byPath.count(path)) continue;  // still waiting for the last query
        probes->byPath[path] = {};
        probes->queue.push_back(path);
        queued = true;
    }
    if (queued) {
        if (probes->current == 0) Probes::startWorker(probes, query_);
        probes->wake.notify_all();
    }

    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(static_cast<int64_t>(kSizeBound * 1e6));
    auto allDone = [&] {
        for (size_t i = 0; i < out.size(); ++i)
            if (onWorker(i) && !probes->byPath[out[i].rootPath].done) return false;
        return true;
    };
    while (!allDone()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        // A worker held by one file system past kStuck gives the rest of the queue to another.
        if (probes->busy && !probes->queue.empty() && now - probes->busySince >= Probes::kStuck) {
            Probes::startWorker(probes, query_);
            continue;
        }
        auto until = deadline;
        if (probes->busy && !probes->queue.empty())
            until = std::min(until, probes->busySince + Probes::kStuck);
        probes->answered.wait_until(g, until);
    }
    // A mount point listed twice (one mount over another) takes the answer once.
    size_t listed = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (!onWorker(i)) {
            if (listed != i) out[listed] = std::move(out[i]);
            ++listed;
            continue;
        }
        auto it = probes->byPath.find(out[i].rootPath);
        if (it == probes->byPath.end()) continue;
        Probes::Result r = it->second;
        if (r.done) probes->byPath.erase(it);
        if (listed != i) out[listed] = std::move(out[i]);
        VolumeInfo& v = out[listed++];
        v.answered = r.done;
        if (r.done && r.ok) {
            last_[v.rootPath] = {r.total, r.free, r.allFree};
            v.totalBytes = r.total;
            v.freeBytes = r.free;
            v.allFreeBytes = r.allFree;
        } else if (r.done) {
            last_.erase(v.rootPath);
            v.sizesKnown = false;
        } else if (auto kept = last_.find(v.rootPath); kept != last_.end()) {
            v.totalBytes = kept->second.total;
            v.freeBytes = kept->second.free;
            v.allFreeBytes = kept->second.allFree;
        } else {
            v.sizesKnown = false;
        }
    }
    out.resize(listed);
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
