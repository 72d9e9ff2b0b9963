/*
 * Turns logind's PrepareForSleep signal into power messages, and holds a delay inhibitor so that
 * sleep waits for an acknowledgement. Opening the connection subscribes and takes the inhibitor;
 * the signal before sleep delivers a numbered message, and allowing that number closes the
 * descriptor. The signal after waking takes a new inhibitor for the next sleep.
 */
#include "platform/linux/logind_power.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <vector>

namespace vardle::linux_source {

LogindPowerEvents::~LogindPowerEvents() {
    closeConnection(1);
}

uint32_t LogindPowerEvents::openConnection() {
    if (logind_) return 1;
    auto logind = std::make_unique<DBusClient>(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1");
    // No owner: there is no power manager on this machine.
    if (!logind->hasOwner()) return 0;
    // Must be set before takeInhibitor runs, which returns at once without a client.
    logind_ = std::move(logind);
    logind_->onOwnerChanged([this](const std::string& owner) {
        // A lock belongs to the logind that granted it. After a restart the old descriptor has to
        // go first, or takeInhibitor would see one held and ask for nothing.
        releaseInhibitor();
        if (!owner.empty()) takeInhibitor();
    });
    logind_->subscribe("org.freedesktop.login1.Manager", "PrepareForSleep",
                       "/org/freedesktop/login1",
                       [this](const std::string&, const std::string&, GVariant* parameters) {
                           onPrepareForSleep(parameters);
                       });
    takeInhibitor();
    return 1;
}

void LogindPowerEvents::closeConnection(uint32_t) {
    if (!logind_) return;
    releaseInhibitor();
    logind_.reset();
}

void LogindPowerEvents::takeInhibitor() {
    if (!logind_ || inhibitor_ >= 0) return;
    GUnixFDList* fds = nullptr;
    VariantPtr reply = logind_->callWithFds(
        "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep", "vardle", "Pausing alerts for sleep", "delay"), "(h)",
        &fds);
    // Without the inhibitor the messages still arrive; sleep just doesn't wait for us.
    if (!reply) return;
    gint32 index = -1;
    g_variant_get(reply.get(), "(h)", &index);
    if (fds) {
        // The list hands out a duplicate, so it survives the unref and is ours to close. A failure
        // gives -1, the same value as holding none.
        inhibitor_ = g_unix_fd_list_get(fds, index, nullptr);
        g_object_unref(fds);
    }
}

void LogindPowerEvents::releaseInhibitor() {
    if (inhibitor_ >= 0) ::close(inhibitor_);
    inhibitor_ = -1;
}

void LogindPowerEvents::onPrepareForSleep(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean start = FALSE;
    g_variant_get(parameters, "(b)", &start);
    if (start) {
        deliver(static_cast<uint32_t>(PowerMessage::SystemWillSleep), ++sleepSequence_);
    } else {
        takeInhibitor();
        deliver(static_cast<uint32_t>(PowerMessage::SystemHasPoweredOn), 0);
    }
}

// With the sequence at 2, a late acknowledgement carrying 1 is logged but leaves the current
// inhibitor held.
void LogindPowerEvents::allowPowerChange(uint32_t, intptr_t argument) {
    events_.event("power-allowed", Json::Object{{"argument", static_cast<int64_t>(argument)}});
    // Letting go of the delay inhibitor lets the sleep go ahead; every core acknowledges,
    // the first one releases it.
    if (argument == sleepSequence_) releaseInhibitor();
}

}  // namespace vardle::linux_source
