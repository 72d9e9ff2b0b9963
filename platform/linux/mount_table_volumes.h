// The mounted volumes of the running system: the mount table through libmount, parsed again
// only when the kernel marks it changed; sizes through statvfs on one long-lived worker with a
// bound; labels from udev, icons from GIO, and the mount table watched on the main loop for
// mounts and unmounts.
#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/mount_table.h"
#include "platform/posix_files.h"
#include "platform/volumes.h"

struct udev;

namespace vardle::linux_source {
class IconTheme;
}

namespace vardle::linux_source {

struct VolumeSizes {
    uint64_t total = 0;
    uint64_t free = 0;
    uint64_t allFree = 0;  // with the blocks kept for the administrator
};
// A volume's sizes from its mount point; nullopt when they can't be read. It may block.
using SizeQuery = std::function<std::optional<VolumeSizes>(const std::string& path)>;
std::optional<VolumeSizes> statvfsSizes(const std::string& path);

class MountTableVolumes : public Volumes {
  public:
    // How long a refresh waits for the sizes of all volumes. A volume that has not answered
    // by then (a network share whose server is gone) keeps its last figures, or is left out
    // until it answers.
    static constexpr double kSizeBound = 0.25;
    // What "/" is called when its file system has no label.
    static constexpr const char* kRootName = "Root";
    // The storage panel examines the first sixteen volumes of the list and leaves disk images
    // out, so only those are listed, and only their sizes are asked for: a machine with a
    // hundred mounts pays for sixteen. Disk images among them come without sizes.
    static constexpr size_t kExaminedVolumes = 16;

    // query: how sizes are read (statvfs; a test stands in a file system that hangs).
    MountTableVolumes(std::string procRoot, std::string sysRoot, SizeQuery query = statvfsSizes);
    ~MountTableVolumes() override;

    std::vector<VolumeInfo> mountedVolumes() override;
    std::optional<Icon> volumeIcon(const std::string& rootPath) override;
    uint64_t observeMounts(std::function<void()> changed) override;
    void stopObserving(uint64_t id) override;

    // The volumes of the mount table, without their sizes; the table is read and parsed again
    // only when it changed since the last call.
    const std::vector<VolumeCandidate>& candidates();
    std::string displayName(const VolumeCandidate& c);

  private:
    struct Probes;
    bool tableChanged();
    // The sizes of the volumes that go to the worker, waited for within kSizeBound; a mount
    // point that is still waiting for an earlier query keeps its last sizes.
    void sizesFromWorker(std::vector<VolumeInfo>& out);
    static gboolean mountsChanged(gint fd, GIOCondition condition, gpointer self);
    bool removable(const MountEntry& m);

    std::string proc_;
    std::string sys_;
    SizeQuery query_;
    std::shared_ptr<Probes> probes_;
    ReplacementWatch replaced_;  // a fixture tree's table renamed over; before table_
    RereadFile table_;
    // A descriptor of the mount table of its own, polled at each refresh: the kernel marks it
    // with a priority event when a mount comes or goes since it was last polled.
    int changeFd_ = -1;
    bool kernelTable_ = false;  // a file of procfs; a fixture tree's file is compared instead
    bool parsed_ = false;
    std::string lastText_;  // a fixture tree's table as last parsed
    std::vector<VolumeCandidate> candidates_;
    // Of the examined candidates, kept while the table stays the same: their names, and how
    // their sizes are asked for.
    enum class Way { InPlace, OnWorker, NotAsked };
    std::vector<std::string> examinedNames_;
    std::vector<Way> examinedWays_;
    using Sizes = VolumeSizes;
    std::map<std::string, Sizes> last_;  // by mount point
    std::map<int, std::string> labels_;  // by mount id
    struct udev* udev_ = nullptr;
    std::unique_ptr<IconTheme> icons_;  // read once, when the first icon is asked for
    std::map<uint64_t, std::function<void()>> observers_;
    uint64_t nextObserver_ = 1;
    int watchFd_ = -1;
    guint watchSource_ = 0;
};

}  // namespace vardle::linux_source
