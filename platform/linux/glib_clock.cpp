/*
 * Keeps one record of pending timers, sources_, which maps the ids given out by addTimer to GLib
 * source ids. An entry lasts until its timer fires or is cancelled, and the destructor removes
 * what is left.
 */
#include "platform/linux/glib_clock.h"

namespace vardle::linux_source {

GLibClock::~GLibClock() {
    for (auto& [id, source] : sources_) g_source_remove(source);
}

double GLibClock::now() {
    return static_cast<double>(g_get_real_time()) / 1e6;
}

int32_t GLibClock::utcOffset(double time) {
    // The negated range also catches NaN, which then falls back to 0 before the integer cast.
    if (!(time > -1e11 && time < 1e11)) time = 0;
    GDateTime* local = g_date_time_new_from_unix_local(static_cast<gint64>(time));
    if (!local) return 0;
    auto offset = static_cast<int32_t>(g_date_time_get_utc_offset(local) / G_TIME_SPAN_SECOND);
    g_date_time_unref(local);
    return offset;
}

gboolean GLibClock::fire(gpointer data) {
    auto* p = static_cast<Pending*>(data);
    // Erased before the callback runs, so a callback that cancels its own id finds nothing to
    // remove.
    p->clock->sources_.erase(p->id);
    p->fn();
    return G_SOURCE_REMOVE;
}

uint64_t GLibClock::addTimer(double seconds, std::function<void()> fn) {
    uint64_t id = next_++;
    auto* p = new Pending{this, id, std::move(fn)};
    // Capped because 4e6 s is 4,000,000,000 ms, which still fits a 32-bit guint; 1.5 s gives 1500.
    guint ms = seconds <= 0 ? 0 : seconds > 4e6 ? 4000000000u : static_cast<guint>(seconds * 1000);
    guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &GLibClock::fire, p,
                                      [](gpointer data) { delete static_cast<Pending*>(data); });
    sources_[id] = source;
    return id;
}

void GLibClock::cancelTimer(uint64_t id) {
    auto it = sources_.find(id);
    if (it == sources_.end()) return;
    g_source_remove(it->second);
    sources_.erase(it);
}

}  // namespace vardle::linux_source
