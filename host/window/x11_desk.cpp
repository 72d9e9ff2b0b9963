#include "host/window/x11_desk.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace vardle {

namespace {

// _NET_WM_STATE's actions, as the window-manager hints define them.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;

}  // namespace

X11Desk::X11Desk(GdkSurface* surface) : surface_(surface) {
    available_ = surface && GDK_IS_X11_SURFACE(surface);
}

void X11Desk::keepBelow(bool below) {
    if (!available_) return;
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface_));
    Window xid = gdk_x11_surface_get_xid(surface_);
    Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
    Atom belowAtom = XInternAtom(dpy, "_NET_WM_STATE_BELOW", False);
    if (gdk_surface_get_mapped(surface_)) {
        // A mapped window asks the window manager, which owns its state from then on.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xid;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = below ? kStateAdd : kStateRemove;
        e.xclient.data.l[1] = static_cast<long>(belowAtom);
        e.xclient.data.l[3] = 1;  // a normal application
        XSendEvent(dpy, DefaultRootWindow(dpy), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else if (below) {
        // Before mapping, the window states its wish itself.
        XChangeProperty(dpy, xid, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&belowAtom), 1);
    } else {
        XDeleteProperty(dpy, xid, state);
    }
    if (!below) XRaiseWindow(dpy, xid);
    XFlush(dpy);
}

std::optional<std::pair<int, int>> X11Desk::place() const {
    if (!available_ || !gdk_surface_get_mapped(surface_)) return std::nullopt;
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface_));
    Window xid = gdk_x11_surface_get_xid(surface_);
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(dpy, xid, DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
        return std::nullopt;
    // The surface's own scale: GDK's logical pixels, which is what the settings keep.
    int scale = gdk_surface_get_scale_factor(surface_);
    if (scale > 1) x /= scale, y /= scale;
    return std::make_pair(x, y);
}

void X11Desk::moveTo(int x, int y) {
    if (!available_) return;
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface_));
    Window xid = gdk_x11_surface_get_xid(surface_);
    int scale = gdk_surface_get_scale_factor(surface_);
    XMoveWindow(dpy, xid, x * scale, y * scale);
    XFlush(dpy);
}

}  // namespace vardle
