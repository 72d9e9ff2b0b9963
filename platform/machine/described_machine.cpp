/*
 * Holds a whole machine in one JSON document and lends it to the services behind the Platform
 * pointers. The services read the document, record events and queue timers through this object, so
 * they share one clock and one description. Time moves through advance, which runs due timers on
 * the caller's stack, or through a patch that sets the clock.
 */
#include "platform/machine/described_machine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/libplist_property_lists.h"
#include "platform/machine/bluetooth.h"
#include "platform/machine/bundles.h"
#include "platform/machine/clock.h"
#include "platform/machine/controller_keys.h"
#include "platform/machine/device_registry.h"
#include "platform/machine/host_statistics.h"
#include "platform/machine/http.h"
#include "platform/machine/images.h"
#include "platform/machine/interfaces.h"
#include "platform/machine/kernel_values.h"
#include "platform/machine/notifications.h"
#include "platform/machine/power_events.h"
#include "platform/machine/power_sources.h"
#include "platform/machine/processes.h"
#include "platform/machine/sounds.h"
#include "platform/machine/swap_files.h"
#include "platform/machine/system_log.h"
#include "platform/machine/volumes.h"
#include "platform/machine/wireless_card.h"
#include "platform/machine/workspace.h"
#include "platform/posix_files.h"
#include "platform/power_message_names.h"

namespace vardle {

// A described clock stays within years a machine can show, so times convert to integers.
static double sensibleTime(double seconds) {
    // Written as a negation so that NaN fails the test too and becomes 0.
    if (!(seconds >= 0)) return 0;
    return std::min(seconds, 1e11);
}

// Members are built in declaration order, whatever the initializer list says: notifications must
// stay ahead of bundles, and plists ahead of diskImages, because the later one is handed the
// earlier.
struct DescribedMachine::Services {
    explicit Services(DescribedMachine& m, std::string home)
        : host(m),
          swap(m),
          clock(m),
          files(std::move(home)),
          workspace(m),
          notifications(m),
          bundles(m, notifications),
          log(m),
          out(m),
          power(m),
          kernel(m),
          registry(m),
          powerSources(m),
          processes(m),
          volumes(m),
          diskImages(m, plists),
          images(m),
          sounds(m),
          interfaces(m),
          http(m),
          wirelessCard(m),
          bluetooth(m),
          controller(m) {}
    MachineHostStatistics host;
    MachineSwapFiles swap;
    MachineClock clock;
    PosixFiles files;
    MachineWorkspace workspace;
    MachineNotifications notifications;
    MachineBundles bundles;
    MachineSystemLog log;
    MachineStandardOutput out;
    MachinePowerEvents power;
    MachineKernelValues kernel;
    MachineDeviceRegistry registry;
    MachinePowerSources powerSources;
    MachineProcesses processes;
    LibplistPropertyLists plists;
    MachineVolumes volumes;
    MachineDiskImageTool diskImages;
    MachineImages images;
    MachineSounds sounds;
    MachineInterfaces interfaces;
    MachineHttp http;
    MachineWirelessCard wirelessCard;
    MachineBluetooth bluetooth;
    MachineControllerKeys controller;
};

DescribedMachine::DescribedMachine(Json description, std::string home, EventSink* events)
    : doc_(std::move(description)), sink_(events) {
    if (!doc_.isObject()) doc_ = Json(Json::Object{});
    // The document and the clock are settled before the services are built, since their
    // constructors are given this machine.
    now_ = sensibleTime(doc_.at({"clock", "now"}).asDouble(1.8e9));
    services_ = std::make_unique<Services>(*this, std::move(home));
    // These are plain pointers into services_, so a Platform taken from here must not outlive the
    // machine.
    p_.hostStatistics = &services_->host;
    p_.swapFiles = &services_->swap;
    p_.clock = &services_->clock;
    p_.files = &services_->files;
    p_.workspace = &services_->workspace;
    p_.bundles = &services_->bundles;
    p_.systemLog = &services_->log;
    p_.standardOutput = &services_->out;
    p_.powerEvents = &services_->power;
    p_.kernelValues = &services_->kernel;
    p_.deviceRegistry = &services_->registry;
    p_.powerSources = &services_->powerSources;
    p_.processes = &services_->processes;
    p_.volumes = &services_->volumes;
    p_.diskImageTool = &services_->diskImages;
    p_.propertyLists = &services_->plists;
    p_.images = &services_->images;
    p_.sounds = &services_->sounds;
    p_.interfaces = &services_->interfaces;
    p_.http = &services_->http;
    p_.wirelessCard = &services_->wirelessCard;
    p_.bluetooth = &services_->bluetooth;
    p_.controllerKeys = &services_->controller;
}

// Defined here, where Services is complete, because unique_ptr needs the full type to delete it.
DescribedMachine::~DescribedMachine() = default;

void DescribedMachine::record(const std::string& name, Json fields) {
    Json e(Json::Object{{"event", name}});
    // Copied rather than moved, as the sink still needs the fields below.
    for (auto& [k, v] : fields.asObject()) e.set(k, v);
    if (events_.size() == kKeptEvents) events_.pop_front();
    events_.push_back(std::move(e));
    if (sink_) sink_->event(name, std::move(fields));
}

uint64_t DescribedMachine::schedule(double delay, std::function<void()> fn) {
    // A negative or NaN delay becomes 0, which keeps the ordering by due time valid.
    if (!(delay >= 0)) delay = 0;
    uint64_t id = nextTimer_++;
    Timer t{now_ + delay, id, std::move(fn)};
    // Ties go by id, so timers due together run in the order they were scheduled: delays of 5, 2
    // and 5 run as ids 2, 1, 3.
    auto pos =
        std::upper_bound(timers_.begin(), timers_.end(), t, [](const Timer& a, const Timer& b) {
            return a.due < b.due || (a.due == b.due && a.id < b.id);
        });
    timers_.insert(pos, std::move(t));
    return id;
}

void DescribedMachine::cancel(uint64_t id) {
    // An id that has already run, or never existed, matches nothing and is ignored.
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; }),
        timers_.end());
}

void DescribedMachine::advance(double seconds) {
    // An infinite step would never reach its end with a timer that keeps rescheduling itself, so
    // it counts as 0.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    double target = now_ + seconds;
    while (!timers_.empty() && timers_.front().due <= target) {
        // Taken off the list before it is called, because the callback may schedule or cancel and
        // so shift the vector.
        Timer t = std::move(timers_.front());
        timers_.erase(timers_.begin());
        // The callback sees its own due time as now. Advancing 10 from 100, a timer due at 103
        // that schedules 5 more gets 108, which still runs in this call; the clock then ends at
        // 110. The max stops an overdue timer from turning the clock back.
        now_ = std::max(now_, t.due);
        t.fn();  // may schedule more; they run in turn when they fall due
    }
    now_ = target;
}

bool DescribedMachine::patch(const Json& patch) {
    doc_.mergePatch(patch);
    // A patch that isn't an object replaces the whole document under merge-patch rules, so the
    // root is made an object again.
    if (!doc_.isObject()) doc_ = Json(Json::Object{});
    // Must follow the merge, so that the volumes compare against the new description.
    services_->volumes.noticeMounts();
    // The clock is set only by its description, never moved back by a patch that leaves it out.
    if (patch.at({"clock", "now"}).isNumber())
        now_ = sensibleTime(patch.at({"clock", "now"}).asDouble());
    return true;
}

bool DescribedMachine::clickNotification(int64_t id) {
    return services_->notifications.click(id);
}

bool DescribedMachine::deliverPower(const std::string& message) {
    auto m = powerMessageFromName(message);
    // An unknown message name delivers nothing and reports false.
    if (!m) return false;
    services_->power.deliver(*m);
    return true;
}

}  // namespace vardle
