// The main loop of the modes that run until they are stopped (serve, metrics, window): it
// runs until SIGINT or SIGTERM, or until quit(). The signals are taken from its making on, so
// that a mode that says it is ready after making it holds everything it will hold at rest.
#pragma once

#include <functional>

typedef struct _GMainLoop GMainLoop;

namespace vardle {

class SignalLoop {
  public:
    SignalLoop();
    ~SignalLoop();
    SignalLoop(const SignalLoop&) = delete;
    SignalLoop& operator=(const SignalLoop&) = delete;

    // A signal quits, or, once this is given, calls it instead (the window closes as the user
    // closes it, which then quits).
    void onSignal(std::function<void()> handle) { onSignal_ = std::move(handle); }
    // Runs until quit().
    void run();
    void quit();
    // What a signal does.
    void signalled();

  private:
    GMainLoop* loop_;
    std::function<void()> onSignal_;
    unsigned interrupt_ = 0;
    unsigned terminate_ = 0;
};

}  // namespace vardle
