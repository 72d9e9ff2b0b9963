/*
 * Refreshes the network sampler and turns its table into four metric families, with one sample per
 * interface in each, labelled by device name. It goes through the same core.network() as the panel
 * operations, so a scrape counts as a refresh for the smoothed speeds too.
 */
#include "network/network_metrics.h"

#include "core/vardle_core.h"
#include "network/vard_network.h"

namespace vardle {

void networkMetrics(vardleCore& core, Metrics& out) {
    vardNetwork& network = core.network();
    bool ok = network.updateNetwork();
    // Reported before the early return, so a scraper also learns of a failed refresh.
    out.push_back(collectorSuccess("netdev", ok));
    // A failed refresh can leave a partly walked table, so no interface figures are given from it.
    if (!ok) return;
    using Type = MetricFamily::Type;
    MetricFamily received{"vardle_network_receive_bytes",
                          Type::Counter,
                          "bytes",
                          "Bytes received by an active interface since it came up.",
                          {}};
    MetricFamily sent{"vardle_network_transmit_bytes",
                      Type::Counter,
                      "bytes",
                      "Bytes sent by an active interface since it came up.",
                      {}};
    MetricFamily receiving{"vardle_network_receive_bytes_per_second",
                           Type::Gauge,
                           "",
                           "The smoothed speed at which an interface receives.",
                           {}};
    MetricFamily sending{"vardle_network_transmit_bytes_per_second",
                         Type::Gauge,
                         "",
                         "The smoothed speed at which an interface sends.",
                         {}};
    for (int32_t i = 0; i < network.getNetworkInterfacesCount(); ++i) {
        const InterfaceInfo& info = network.interfaces[static_cast<size_t>(i)];
        std::vector<std::pair<std::string, std::string>> labels{
            {"device", network.getNetworkInterfaceName(i)}};
        // The raw byte counters are used because the traffic getters truncate to KiB and stop at
        // the 32-bit limit. A double holds them exactly up to 2^53.
        received.samples.push_back({labels, static_cast<double>(info.bytesIn)});
        sent.samples.push_back({labels, static_cast<double>(info.bytesOut)});
        receiving.samples.push_back(
            {labels, static_cast<double>(network.getNetworkInterfaceDownSpeed(i))});
        sending.samples.push_back(
            {labels, static_cast<double>(network.getNetworkInterfaceUpSpeed(i))});
    }
    // Without interfaces the families are still added, with no samples.
    for (auto* f : {&received, &sent, &receiving, &sending}) out.push_back(std::move(*f));
}

}  // namespace vardle
