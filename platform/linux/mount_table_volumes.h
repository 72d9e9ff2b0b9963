// The mounted volumes of the running system: the mount table through libmount, sizes through
// statvfs taken off the main loop with a bound, labels from udev, icons from GIO, and the mount
// table watched on the main loop for mounts and unmounts.
#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/mount_table.h"
#include "platform/volumes.h"

struct udev;

namespace vardle::linux_source {
class IconTheme;
}

namespace vardle::linux_source {

struct VolumeSizes {
    uint64_t total = 0;
    uint64_t free = 0;
    uint64_t allFree = 0;  // with the blocks kept for root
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

    // query: how sizes are read (statvfs; a test stands in a file system that hangs).
    MountTableVolumes(std::string procRoot, std::string sysRoot, SizeQuery query = statvfsSizes);
    ~MountTableVolumes() override;

    std::vector<VolumeInfo> mountedVolumes() override;
    std::optional<Icon> volumeIcon(const std::string& rootPath) override;
    uint64_t observeMounts(std::function<void()> changed) override;
    void stopObserving(uint64_t id) override;

    // The volumes of the mount table, named, without their sizes.
    std::vector<VolumeCandidate> candidates();
    std::string displayName(const VolumeCandidate& c);

  private:
    struct Probes;
    static gboolean mountsChanged(gint fd, GIOCondition condition, gpointer self);
    bool removable(const MountEntry& m);

    std::string proc_;
    std::string sys_;
    SizeQuery query_;
    std::shared_ptr<Probes> probes_;
    std::map<std::string, VolumeSizes> last_;  // by mount point
    std::map<int, std::string> labels_;        // by mount id
    struct udev* udev_ = nullptr;
    std::unique_ptr<IconTheme> icons_;  // read once, when the first icon is asked for
    std::map<uint64_t, std::function<void()>> observers_;
    uint64_t nextObserver_ = 1;
    int watchFd_ = -1;
    guint watchSource_ = 0;
};

}  // namespace vardle::linux_source
