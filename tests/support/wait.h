// Waiting in tests for something another process or the main loop brings about. The bound is
// generous, for a machine whose every processor is busy: it only turns a hang into a failure,
// and a test never reads anything into how long the wait took.
#pragma once

#include <glib.h>

#include <chrono>
#include <thread>

namespace vardle::testing {

inline constexpr std::chrono::seconds kWaitBound{60};

// Runs the default main context's ready sources until done holds; false when it still
// doesn't after the bound.
template <typename F>
bool runUntil(F done, std::chrono::steady_clock::duration bound = kWaitBound) {
    auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace vardle::testing
