/*
 * Keeps a table of notifiers keyed by ids counted up from 1 and hands messages to the attached
 * ones. Registering leaves a notifier detached, so it hears nothing until attach; unknown ids are
 * ignored.
 */
#include "platform/power_events.h"

#include <vector>

namespace vardle {

uint64_t PowerEvents::registerNotifier(uint32_t, Callback callback) {
    uint64_t id = next_++;
    notifiers_[id] = Notifier{std::move(callback), false};
    return id;
}

void PowerEvents::attach(uint64_t notifier) {
    auto it = notifiers_.find(notifier);
    if (it != notifiers_.end()) it->second.attached = true;
}

void PowerEvents::detach(uint64_t notifier) {
    auto it = notifiers_.find(notifier);
    if (it != notifiers_.end()) it->second.attached = false;
}

void PowerEvents::deregister(uint64_t notifier) {
    notifiers_.erase(notifier);
}

void PowerEvents::deliver(uint32_t message, intptr_t argument) {
    // A notifier may deregister itself (its core closing) while the message goes round.
    std::vector<Callback> targets;
    // The map iterates by ascending id, which is registration order; callbacks are copied so
    // erasing an entry can't upset the loop.
    for (auto& [id, n] : notifiers_)
        if (n.attached) targets.push_back(n.callback);
    for (auto& cb : targets) cb(message, argument);
}

}  // namespace vardle
