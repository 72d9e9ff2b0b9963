#include "host/signal_loop.h"

#include <glib-unix.h>

namespace vardle {

SignalLoop::SignalLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}

SignalLoop::~SignalLoop() {
    g_main_loop_unref(loop_);
}

void SignalLoop::quit() {
    g_main_loop_quit(loop_);
}

void SignalLoop::run(std::function<void()> onSignal) {
    onSignal_ = std::move(onSignal);
    auto stop = [](gpointer data) -> gboolean {
        auto* self = static_cast<SignalLoop*>(data);
        if (self->onSignal_)
            self->onSignal_();
        else
            self->quit();
        return G_SOURCE_CONTINUE;
    };
    guint interrupt = g_unix_signal_add(SIGINT, stop, this);
    guint terminate = g_unix_signal_add(SIGTERM, stop, this);
    g_main_loop_run(loop_);
    g_source_remove(interrupt);
    g_source_remove(terminate);
    onSignal_ = nullptr;
}

}  // namespace vardle
