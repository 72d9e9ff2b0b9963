// What only X11 lets a window do for itself: stay below ordinary windows, come up and go back
// again, and know and choose its place on the screen. Elsewhere (Wayland) each of these is a
// no-op and the window is an ordinary one.
#pragma once

#include <optional>
#include <utility>

typedef struct _GdkSurface GdkSurface;

namespace vardle {

class X11Desk {
  public:
    // The surface of a realized window; a surface of another backend makes every call a no-op.
    explicit X11Desk(GdkSurface* surface);

    bool available() const { return available_; }
    // Asks the window manager to keep the window below ordinary windows, or lets it up.
    void keepBelow(bool below);
    // The window's top-left corner on the screen.
    std::optional<std::pair<int, int>> place() const;
    void moveTo(int x, int y);

  private:
    GdkSurface* surface_;
    bool available_ = false;
};

}  // namespace vardle
