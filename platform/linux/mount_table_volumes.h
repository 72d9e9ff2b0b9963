// The mounted volumes of the running system: the mount table through libmount, sizes through
// statvfs taken off the main loop with a bound, labels from udev, icons from GIO, and the mount
// table watched on the main loop for mounts and unmounts.
#pragma once

#include <glib.h>

#include <map>
#include <memory>
#include <string>

#include "platform/linux/mount_table.h"
#include "platform/volumes.h"

struct udev;

namespace vardle::linux_source {

class MountTableVolumes : public Volumes {
  public:
    // How long a refresh waits for the sizes of all volumes. A volume that has not answered
    // by then (a network share whose server is gone) keeps its last figures, or is left out
    // until it answers.
    static constexpr double kSizeBound = 0.25;
    // What "/" is called when its file system has no label.
    static constexpr const char* kRootName = "Root";

    MountTableVolumes(std::string procRoot, std::string sysRoot);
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
    std::shared_ptr<Probes> probes_;
    struct Sizes {
        uint64_t total = 0;
        uint64_t free = 0;
    };
    std::map<std::string, Sizes> last_;  // by mount point
    std::map<int, std::string> labels_;  // by mount id
    struct udev* udev_ = nullptr;
    std::map<uint64_t, std::function<void()>> observers_;
    uint64_t nextObserver_ = 1;
    int watchFd_ = -1;
    guint watchSource_ = 0;
};

}  // namespace vardle::linux_source
