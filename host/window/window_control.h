// Driving the window from standard input, one JSON request a line, as tests and scripts do:
//   {"evaluate": TEXT}  runs TEXT in the page; event "window-evaluated" {"result"} or {"error"}
//   {"snapshot": FILE}  writes what the window shows as PNG; event "window-snapshot"
//   {"place": true}     event "window-place" {"x", "y", "width", "height"}
//   {"reload": true}    reloads the page (its core goes, a new one is made)
//   {"close": true}     closes the window as the user does
// Answers are event lines, like the host's others. The end of input changes nothing.
#pragma once

#include <string>

#include "platform/events.h"

typedef struct _GDataInputStream GDataInputStream;
typedef struct _GCancellable GCancellable;

namespace vardle {

class WidgetWindow;

class WindowControl {
  public:
    WindowControl(WidgetWindow& window, EventSink& events);
    ~WindowControl();
    WindowControl(const WindowControl&) = delete;
    WindowControl& operator=(const WindowControl&) = delete;

  private:
    void readLine();
    void handle(const std::string& line);

    WidgetWindow& window_;
    EventSink& events_;
    GDataInputStream* input_ = nullptr;
    GCancellable* cancel_ = nullptr;
};

}  // namespace vardle
