// The widget on the desktop: an undecorated GTK window holding one web view that shows the
// widget's page. The window is as big as the page's panels, transparent around them, moved by
// dragging any part of the page that isn't a control, and it keeps its place and size in the
// user's settings. The view loads only the widget's own pages.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/window_settings.h"
#include "platform/events.h"
#include "platform/json.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkDevice GdkDevice;
typedef struct _WebKitWebView WebKitWebView;

namespace vardle {

class X11Desk;

class WidgetWindow {
  public:
    // placeFile: where the window's place and size are kept between starts.
    WidgetWindow(EventSink& events, std::string placeFile);
    ~WidgetWindow();
    WidgetWindow(const WidgetWindow&) = delete;
    WidgetWindow& operator=(const WidgetWindow&) = delete;

    // Shows the window and loads address; origin is the only one the view may stay on.
    void show(const std::string& address, const std::string& origin);
    // Told once, when the window has been closed (by the user, or by close()).
    std::function<void()> onClosed;

    // The widget layer comes forward: the window is raised above ordinary windows until the
    // user turns to another one.
    void bringForward();
    // The widget layer is put away: the window goes back below.
    void putBack();
    // Closes the window as the user does: keeps its place, then tells onClosed.
    void close();
    void reload();

    // Runs a script in the page; done gets its result as JSON, or nullopt and why.
    void evaluate(const std::string& script,
                  std::function<void(std::optional<Json>, std::string)> done);
    // Writes what the window shows to a PNG file; done gets whether it worked and the size.
    void snapshot(const std::string& file, std::function<void(bool, int, int)> done);
    WindowPlace place() const;

  private:
    void build();
    void message(const std::string& text);
    void sizeToPage(int width, int height);
    void beginMove();
    void realized();
    void mapped();
    void keepPlace();

    EventSink& events_;
    std::string placeFile_;
    WindowPlace saved_;
    std::string origin_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::unique_ptr<X11Desk> desk_;
    bool forward_ = false;
    bool closed_ = false;
    // The last press on the page, which a drag of the page's background moves the window from.
    GdkDevice* pressDevice_ = nullptr;
    unsigned pressButton_ = 0;
    double pressX_ = 0, pressY_ = 0;
    uint32_t pressTime_ = 0;
};

}  // namespace vardle
