#include "platform/linux/hwmon_sensors.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace vardle::linux_source {

namespace {

RegistryEntry sensor(const char* type, const char* location, int64_t value) {
    RegistryProperties p;
    p["type"] = std::string(type);
    p["location"] = std::string(location);
    p["current-value"] = value;
    return RegistryEntry{"IOHWSensor", std::move(p)};
}

// Millidegrees as degrees in 16.16 fixed point, kept within a signed 32-bit value.
int64_t fixedDegrees(int64_t millidegrees) {
    int64_t limit = int64_t{30000} * 1000;
    int64_t m = std::clamp(millidegrees, -limit, limit);
    return m * 65536 / 1000;
}

int64_t fixedRpm(int64_t rpm) {
    return std::clamp<int64_t>(rpm, 0, 65535) * 65536;
}

}  // namespace

std::vector<RegistryEntry> hwmonSensorEntries(const MachineTemperatures& t) {
    using Reading = MachineTemperatures::Reading;
    std::vector<RegistryEntry> entries;
    for (size_t i = 0; i < t.packages.size(); ++i) {
        const char* location = i == 0 ? "CPU A AD1" : i == 1 ? "CPU B AD1" : "PROCESSOR PACKAGE";
        entries.push_back(sensor("temperature", location, fixedDegrees(t.packages[i])));
    }
    for (auto kind : {Reading::Drive, Reading::Battery})
        for (auto& r : t.temperatures)
            if (r.kind == kind)
                entries.push_back(sensor("temperature",
                                         kind == Reading::Drive ? "INTERNAL DRIVE" : "BATTERY",
                                         fixedDegrees(r.millidegrees)));
    for (auto& f : t.fans)
        entries.push_back(
            sensor("fanspeed", f.main ? "REAR MAIN ENCLOSURE" : "ENCLOSURE FAN", fixedRpm(f.rpm)));
    for (auto& r : t.temperatures) {
        const char* location = r.kind == Reading::ProcessorOther ? "PROCESSOR CORE"
                               : r.kind == Reading::DriveOther   ? "STORAGE SENSOR"
                               : r.kind == Reading::Other        ? "SYSTEM SENSOR"
                                                                 : nullptr;
        if (location)
            entries.push_back(sensor("temperature", location, fixedDegrees(r.millidegrees)));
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
