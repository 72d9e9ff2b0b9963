// The main loop of the modes that run until they are stopped (serve, metrics, window): it
// runs until SIGINT or SIGTERM, or until quit().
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

    // Runs until quit(). A signal quits, or, given onSignal, calls it instead (the window
    // closes as the user closes it, which then quits).
    void run(std::function<void()> onSignal = {});
    void quit();

  private:
    GMainLoop* loop_;
    std::function<void()> onSignal_;
};

}  // namespace vardle
