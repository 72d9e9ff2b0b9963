#include "platform/linux/hwmon_sensors.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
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
    RegistryProperties p;
    p[registry::kSensorType] = std::string(type);
    p[registry::kSensorLocation] = std::string(location);
    p[registry::kSensorCurrentValue] = value;
    p[registry::kSensorValue] = decimal;
    p[registry::kSensorChip] = source.chip;
    p[registry::kSensorName] = source.sensor;
    return RegistryEntry{registry::kSensorClass, std::move(p)};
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

// What the caller and the worker share. The worker waits for a request, reads, hands over
// the result and waits again; it ends when asked to stop, or when it gets back from a read
// that hung past its sensors' life.
struct HwmonSensors::Reading {
    std::mutex m;
    std::condition_variable wake, done;
    bool requested = false, running = false, stop = false;
    std::optional<std::vector<RegistryEntry>> result;
};

namespace {

std::vector<RegistryEntry> entriesOf(HwmonFiles& files) {
    auto r = files.read();
    return hwmonSensorEntries(sortTemperatures(r.chips, r.zones));
}

}  // namespace

HwmonSensors::HwmonSensors(std::string sysRoot, std::chrono::milliseconds bound)
    : bound_(bound), files_(std::make_shared<HwmonFiles>(std::move(sysRoot))) {
    // Once handed over, only the worker calls it: the files are then its own.
    read_ = [files = files_] { return entriesOf(*files); };
}

HwmonSensors::HwmonSensors(Reader read, std::chrono::milliseconds bound)
    : read_(std::move(read)), bound_(bound) {}

HwmonSensors::~HwmonSensors() {
    if (!reading_) return;
    std::lock_guard lock(reading_->m);
    reading_->stop = true;
    reading_->wake.notify_all();
}

std::vector<RegistryEntry> HwmonSensors::matchingServices() {
    if (files_ && !handedOver_) {
        if (files_->onlyProcessorChips()) return entriesOf(*files_);
        handedOver_ = true;
    }
    if (!reading_) {
        reading_ = std::make_shared<Reading>();
        // Detached: a worker stuck in the kernel must not hold up the core's teardown.
        std::thread([r = reading_, read = read_] {
            std::unique_lock lock(r->m);
            for (;;) {
                r->wake.wait(lock, [&] { return r->requested || r->stop; });
                if (r->stop) return;
                r->requested = false;
                r->running = true;
                lock.unlock();
                auto entries = read();
                lock.lock();
                r->result = std::move(entries);
                r->running = false;
                r->done.notify_all();
            }
        }).detach();
    }
    Reading& r = *reading_;
    std::unique_lock lock(r.m);
    if (!r.running && !r.requested) {
        r.requested = true;
        r.wake.notify_one();
    }
    r.done.wait_for(lock, bound_, [&] { return !r.requested && !r.running; });
    if (r.result) {
        last_ = std::move(*r.result);
        r.result.reset();
    }
    return last_;
}

}  // namespace vardle::linux_source
