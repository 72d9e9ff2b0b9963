#include "platform/linux/hwmon_sensors.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/registry_names.h"

namespace vardle::linux_source {

namespace {

// Millidegrees as degrees in 16.16 fixed point, kept within a signed 32-bit value.
int64_t fixedDegrees(int64_t millidegrees) {
    int64_t limit = int64_t{30000} * 1000;
    int64_t m = std::clamp(millidegrees, -limit, limit);
    return m * 65536 / 1000;
}

int64_t fixedRpm(int64_t rpm) {
    return std::clamp<int64_t>(rpm, 0, 65535) * 65536;
}

// Beside the sampler's fixed-point value, the reading's own decimal figure ("value": degrees
// or revolutions a minute) and its chip and sensor names, which a scraper shows.
RegistryEntry sensor(const char* type, const char* location, int64_t value, double decimal,
                     const MachineTemperatures::Source& source) {
    // In the keys' order, each placed at the end without a search.
    RegistryProperties p;
    p.emplace_hint(p.end(), registry::kSensorChip, source.chip);
    p.emplace_hint(p.end(), registry::kSensorCurrentValue, value);
    p.emplace_hint(p.end(), registry::kSensorLocation, std::string(location));
    p.emplace_hint(p.end(), registry::kSensorName, source.sensor);
    p.emplace_hint(p.end(), registry::kSensorType, std::string(type));
    p.emplace_hint(p.end(), registry::kSensorValue, decimal);
    return RegistryEntry{registry::kSensorClass, std::move(p), nullptr};
}

RegistryEntry temperature(const char* location, int64_t millidegrees,
                          const MachineTemperatures::Source& source) {
    return sensor(registry::kTemperatureSensor, location, fixedDegrees(millidegrees),
                  static_cast<double>(millidegrees) / 1000.0, source);
}

}  // namespace

std::vector<RegistryEntry> hwmonSensorEntries(const MachineTemperatures& t) {
    using Reading = MachineTemperatures::Reading;
    std::vector<RegistryEntry> entries;
    entries.reserve(t.packages.size() + t.temperatures.size() + t.fans.size());
    for (size_t i = 0; i < t.packages.size(); ++i) {
        const char* location = i == 0 ? "CPU A AD1" : i == 1 ? "CPU B AD1" : "PROCESSOR PACKAGE";
        MachineTemperatures::Source source =
            i < t.packageSources.size() ? t.packageSources[i] : MachineTemperatures::Source{};
        entries.push_back(temperature(location, t.packages[i], source));
    }
    for (auto kind : {Reading::Drive, Reading::Battery})
        for (auto& r : t.temperatures)
            if (r.kind == kind)
                entries.push_back(temperature(kind == Reading::Drive ? "INTERNAL DRIVE" : "BATTERY",
                                              r.millidegrees, r.source));
    for (auto& f : t.fans)
        entries.push_back(sensor(registry::kFanSensor,
                                 f.main ? "REAR MAIN ENCLOSURE" : "ENCLOSURE FAN", fixedRpm(f.rpm),
                                 static_cast<double>(f.rpm), f.source));
    for (auto& r : t.temperatures) {
        const char* location = r.kind == Reading::ProcessorOther ? "PROCESSOR CORE"
                               : r.kind == Reading::DriveOther   ? "STORAGE SENSOR"
                               : r.kind == Reading::Other        ? "SYSTEM SENSOR"
                                                                 : nullptr;
        if (location) entries.push_back(temperature(location, r.millidegrees, r.source));
    }
    return entries;
}

// What the caller and the worker share, under m. The worker waits for a request, reads the
// slow inputs of the listing it was given, leaves the values and waits again; it ends when
// asked to stop, or when it gets back from a read that hung past its sensors' life.
struct HwmonSensors::Worker {
    std::mutex m;
    std::condition_variable wake, done;
    bool requested = false, running = false, stop = false, exited = false;
    std::chrono::steady_clock::time_point since;   // when the running reading began
    std::chrono::steady_clock::time_point readAt;  // when the reading in values began
    std::shared_ptr<const HwmonFiles::SlowInputs> inputs;
    bool fresh = false;  // values holds a reading not taken yet
    uint64_t listing = 0;
    std::vector<std::optional<int64_t>> values;
};

HwmonSensors::HwmonSensors(std::string sysRoot, std::chrono::milliseconds bound,
                           std::chrono::milliseconds freshFor, SlowRead slowRead)
    : bound_(bound),
      freshFor_(freshFor),
      slowRead_(std::move(slowRead)),
      files_(std::move(sysRoot)) {}

HwmonSensors::~HwmonSensors() {
    if (!worker_) return;
    Worker& w = *worker_;
    bool exited = false;
    {
        std::unique_lock lock(w.m);
        w.stop = true;
        w.wake.notify_all();
        // A worker in a reading gets what is left of the bound to end it and is then joined,
        // so that no thread of ours outlives its sensors; one stuck in the kernel longer is
        // left to end on its own, and must not hold up the core's teardown.
        auto until = (w.running ? w.since : std::chrono::steady_clock::now()) + bound_;
        exited = w.done.wait_until(lock, until, [&] { return w.exited; });
    }
    if (exited)
        thread_.join();
    else
        thread_.detach();
}

uint64_t HwmonSensors::exchange(const HwmonFiles::SlowInputs& slow) {
    using Clock = std::chrono::steady_clock;
    if (!worker_) {
        worker_ = std::make_shared<Worker>();
        SlowRead read = slowRead_;
        if (!read)
            read = [reader = std::make_shared<SlowInputReader>()](
                       const HwmonFiles::SlowInputs& inputs,
                       std::vector<std::optional<int64_t>>& values) {
                reader->read(inputs, values);
            };
        thread_ = std::thread([w = worker_, read = std::move(read)] {
            std::vector<std::optional<int64_t>> values;
            std::unique_lock lock(w->m);
            for (;;) {
                w->wake.wait(lock, [&] { return w->requested || w->stop; });
                if (w->stop) {
                    w->exited = true;
                    w->done.notify_all();
                    return;
                }
                w->requested = false;
                w->running = true;
                w->since = Clock::now();
                auto inputs = w->inputs;
                lock.unlock();
                read(*inputs, values);
                lock.lock();
                std::swap(w->values, values);
                w->listing = inputs->listing;
                w->readAt = w->since;
                w->fresh = true;
                w->running = false;
                w->done.notify_all();  // costs nothing when no caller waits
            }
        });
    }
    Worker& w = *worker_;
    std::unique_lock lock(w.m);
    if (!w.inputs || w.inputs->listing != slow.listing)
        w.inputs = std::make_shared<const HwmonFiles::SlowInputs>(slow);
    auto take = [&] {
        if (!w.fresh) return;
        std::swap(slowValues_, w.values);
        valuesListing_ = w.listing;
        valuesReadAt_ = w.readAt;
        w.fresh = false;
    };
    take();
    bool kick = !w.running && !w.requested;
    if (kick) w.requested = true;
    bool stale = valuesListing_ != slow.listing || Clock::now() - valuesReadAt_ > freshFor_;
    bool wait = kick && stale;
    bool late = !wait && w.running && Clock::now() - w.since > bound_;
    // Notified once the lock is let go, so that the worker doesn't wake to a held lock.
    lock.unlock();
    if (kick) w.wake.notify_one();
    if (wait) {
        // Nothing read for these chips yet, or not for a long while (the calls come far
        // apart): this reading is waited for, at most the bound.
        lock.lock();
        w.done.wait_for(lock, bound_, [&] { return w.fresh && w.listing == slow.listing; });
        take();
        late = w.running && Clock::now() - w.since > bound_;
    }
    return late ? 0 : valuesListing_;
}

std::vector<RegistryEntry> HwmonSensors::matchingServices() {
    const HwmonFiles::SlowInputs& slow = files_.slowInputs();
    uint64_t listing = slow.paths.empty() ? slow.listing : exchange(slow);
    auto r = files_.readInPlace(listing, slowValues_);
    return hwmonSensorEntries(sortTemperatures(r.chips, r.zones));
}

}  // namespace vardle::linux_source
