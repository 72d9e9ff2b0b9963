/*
 * One repeating 100 ms GLib timer, started by whichever follow call comes first, drives both the
 * clock and the file. Each tick hands turn_ a single step that merges a changed file and then
 * advances the machine by the time really elapsed.
 */
#include "host/machine_driver.h"

#include <glib.h>
#include <sys/stat.h>

#include "platform/posix_files.h"

namespace vardle {

namespace {

// How often the wall clock is followed and the file looked at.
constexpr guint kTickMs = 100;
// A machine's file is never bigger than this.
constexpr size_t kMaxMachineFile = 64 << 20;

int64_t fileStamp(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

MachineDriver::MachineDriver(Machine& machine, Turn turn)
    : machine_(machine), turn_(std::move(turn)) {}

MachineDriver::~MachineDriver() {
    // The timer's callback holds a bare pointer to this object, so it must not outlive it.
    if (timer_) g_source_remove(timer_);
}

void MachineDriver::followWallClock() {
    if (wallClock_) return;
    wallClock_ = true;
    lastTick_ = g_get_monotonic_time();
    ensureTimer();
}

void MachineDriver::followFile(std::string path) {
    file_ = std::move(path);
    // What the file holds now counts as already loaded; only a later change is merged.
    fileStamp_ = fileStamp(file_);
    ensureTimer();
}

void MachineDriver::ensureTimer() {
    if (timer_) return;
    timer_ = g_timeout_add(
        kTickMs,
        [](gpointer self) -> gboolean {
            static_cast<MachineDriver*>(self)->tick();
            return G_SOURCE_CONTINUE;
        },
        this);
}

void MachineDriver::tick() {
    turn_([this] {
        reloadFile();
        if (!wallClock_) return;
        gint64 now = g_get_monotonic_time();
        double seconds = static_cast<double>(now - lastTick_) / 1e6;
        // Moved only when the step runs, so a dropped tick loses no time: the next one advances by
        // about 0.2 seconds.
        lastTick_ = now;
        machine_.advance(seconds);
    });
}

void MachineDriver::reloadFile() {
    if (file_.empty()) return;
    int64_t stamp = fileStamp(file_);
    if (stamp == fileStamp_) return;
    auto text = PosixFiles::readLimited(file_, kMaxMachineFile);
    if (!text) return;
    auto parsed = parseJson(*text);
    // A file caught half written is taken at its next change.
    if (auto* doc = std::get_if<Json>(&parsed); doc && doc->isObject()) {
        // Kept only after a successful parse, so an unreadable or broken file is tried again at
        // the next step.
        fileStamp_ = stamp;
        machine_.patch(*doc);
    }
}

}  // namespace vardle
