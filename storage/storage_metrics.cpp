#include "storage/storage_metrics.h"

#include "core/vardle_core.h"
#include "storage/vard_storage.h"

namespace vardle {

void storageMetrics(vardleCore& core, Metrics& out) {
    using Type = MetricFamily::Type;
    MetricFamily size{
        "vardle_filesystem_size_bytes", Type::Gauge, "bytes", "A mounted volume's size.", {}};
    MetricFamily free{"vardle_filesystem_free_bytes",
                      Type::Gauge,
                      "bytes",
                      "A volume's free space, the administrator's reserve counted in.",
                      {}};
    MetricFamily avail{"vardle_filesystem_avail_bytes",
                       Type::Gauge,
                       "bytes",
                       "A volume's space a user may still write.",
                       {}};
    MetricFamily error{"vardle_filesystem_device_error",
                       Type::Gauge,
                       "",
                       "1 when a volume's sizes could not be read this scrape.",
                       {}};
    // The storage panel's volumes and its bounded query: a share that doesn't answer in time
    // holds no scrape; it gives no sizes (not the last ones, which would look current) and
    // marks the source failed.
    bool allAnswered = true;
    for (const VolumeInfo& v : core.storage().panelVolumes()) {
        std::vector<std::pair<std::string, std::string>> labels{
            {"device", v.device}, {"fstype", v.fsType}, {"mountpoint", v.rootPath}};
        allAnswered = allAnswered && v.answered;
        bool read = v.answered && v.sizesKnown;
        error.samples.push_back({labels, read ? 0.0 : 1.0});
        if (!read) continue;
        size.samples.push_back({labels, static_cast<double>(v.totalBytes)});
        free.samples.push_back({labels, static_cast<double>(v.allFreeBytes)});
        avail.samples.push_back({labels, static_cast<double>(v.freeBytes)});
    }
    out.push_back(collectorSuccess("filesystem", allAnswered));
    for (auto* f : {&size, &free, &avail, &error}) out.push_back(std::move(*f));
}

}  // namespace vardle
