/*
 * Turns SIGINT and SIGTERM into callbacks run by the GLib main loop, outside signal context, so a
 * handler may do ordinary work.
 */
#include "host/signal_loop.h"

#include <glib-unix.h>

namespace vardle {

namespace {

gboolean stop(gpointer data) {
    auto* self = static_cast<SignalLoop*>(data);
    self->signalled();
    // Keeps the source attached, so a later signal is heard too and the destructor still has it to
    // remove.
    return G_SOURCE_CONTINUE;
}

}  // namespace

SignalLoop::SignalLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {
    interrupt_ = g_unix_signal_add(SIGINT, stop, this);
    terminate_ = g_unix_signal_add(SIGTERM, stop, this);
}

SignalLoop::~SignalLoop() {
    g_source_remove(interrupt_);
    g_source_remove(terminate_);
    g_main_loop_unref(loop_);
}

void SignalLoop::signalled() {
    if (onSignal_)
        onSignal_();
    else
        quit();
}

void SignalLoop::quit() {
    g_main_loop_quit(loop_);
}

void SignalLoop::run() {
    g_main_loop_run(loop_);
}

}  // namespace vardle
