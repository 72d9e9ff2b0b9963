/*
 * Builds a transparent GTK window around one WebKit view and turns what the page, the user and the
 * window system do into window actions and events. The constructor reads the kept place and wires
 * up the signal handlers; show() then sets the permitted origin and starts the load. Realizing the
 * window creates the X11 helper, and mapping it restores the corner and puts the window below
 * others. The page talks back through script messages, which resize the window or start a drag
 * from the last recorded press. Closing saves the place, hides the window and calls onClosed,
 * while the widgets themselves last until the destructor.
 */
#include "host/window/widget_window.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>

#include "host/navigation_policy.h"
#include "host/window/window_page_js.h"
#include "host/window/x11_desk.h"

namespace vardle {

namespace {

// The page's panels on a transparent window: the page's own background goes, and the page
// takes the width its panels want (up to three of the reference widget's columns) so that
// the window can be made as big as they are.
constexpr const char* kPageStyle = R"css(
html, body { background: transparent !important; overflow: hidden !important; }
body { width: max-content !important; max-width: 960px; }
)css";

// Matches the CSS class that build() puts on the window, so the theme's background goes from this
// window and from no window without that class.
constexpr const char* kWindowStyle = "window.vardle-widget { background: none; }";

// The size the window opens at before the page has said how big it is, when none was kept.
constexpr int kDefaultWidth = 880;
constexpr int kDefaultHeight = 560;

// A link out of the widget goes to the user's browser: xdg-open is given the address as
// its one argument, never through a shell.
bool openOutside(const std::string& uri) {
    // The array ends in a null pointer, as an argv must. A true result says that xdg-open was
    // started, not that a browser showed the page.
    const char* argv[] = {"xdg-open", uri.c_str(), nullptr};
    return g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                         nullptr, nullptr, nullptr, nullptr);
}

// Whether a rectangle is at least partly on one of the display's monitors: a place kept from
// a screen that has gone is not used.
bool onSomeMonitor(GdkDisplay* display, int x, int y, int width, int height) {
    // The list belongs to the display and isn't released here, but each item taken from it comes
    // with a reference of its own, which is dropped once its geometry is read.
    GListModel* monitors = gdk_display_get_monitors(display);
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        g_object_unref(monitor);
        GdkRectangle window{x, y, width, height};
        // Any overlap counts. On a monitor at 0,0 of 1920 by 1080, a window 880 wide at x 1900, y
        // 100 still shows a strip 20 wide and passes; at x 1920 it only touches the edge and
        // fails.
        if (gdk_rectangle_intersect(&area, &window, nullptr)) return true;
    }
    return false;
}

}  // namespace

// The kept place is loaded before build(), which takes the opening size from it.
WidgetWindow::WidgetWindow(EventSink& events, std::string placeFile)
    : events_(events), placeFile_(std::move(placeFile)) {
    saved_ = loadWindowPlace(placeFile_);
    build();
}

// The desk goes first because it holds a plain pointer to the window's surface. The place isn't
// saved here and onClosed isn't called: both belong to close(), so an owner that wants them calls
// it first.
WidgetWindow::~WidgetWindow() {
    pressDevice_ = nullptr;
    desk_.reset();
    if (window_) gtk_window_destroy(GTK_WINDOW(window_));
    g_clear_object(&window_);
}

void WidgetWindow::build() {
    window_ = gtk_window_new();
    // A reference of our own, besides the one GTK holds on a toplevel, keeps window_ a valid
    // pointer after gtk_window_destroy; the destructor gives it up last.
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), "vardle");
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    // The page decides the size; the window follows it.
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_widget_add_css_class(window_, "vardle-widget");
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kWindowStyle, -1);
    // The display keeps its own reference to the provider, so the local one can go straight after.
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(window_),
                                               GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    // Nothing of the page outlives the window: no cookies, storage or cache on disk.
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);  // a page left is a page closed
    webkit_settings_set_enable_webrtc(settings, FALSE);
    // A page that stands still but for a few figures a second costs least painted by WebKit
    // itself, only where it changed: with composited layers (rendered through OpenGL, on the
    // processor where there is no graphics card) the same page took three times the processor
    // time and twice the memory (bench/host_bench.py --only windows, docs/window.md).
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The session and the content manager can be set only while the view is being constructed,
    // hence g_object_new with properties. The view takes its own references, so the local ones are
    // dropped, the content manager's later because it is still being filled below.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                         "user-content-manager", content, "settings", settings,
                                         nullptr));
    g_object_unref(settings);
    g_object_unref(session);

    // At user level an !important rule wins even over the page's own !important rules, so the page
    // can't bring its background back. The max-width has no such mark, so a rule of the page's own
    // can replace it.
    webkit_user_content_manager_add_style_sheet(
        content, webkit_user_style_sheet_new(kPageStyle, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
    // Injected at document start, the script is in place before the page's own scripts run, and in
    // the top frame alone, so a nested frame doesn't get it.
    webkit_user_content_manager_add_script(
        content,
        webkit_user_script_new(kWindowPageJs, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_register_script_message_handler(content, "vardleWindow", nullptr);
    g_signal_connect(content, "script-message-received::vardleWindow",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer self) {
                         // message() expects JSON as text, so a value the page posts as an object
                         // or a number is dropped here.
                         if (!jsc_value_is_string(value)) return;
                         char* text = jsc_value_to_string(value);
                         static_cast<WidgetWindow*>(self)->message(text);
                         g_free(text);
                     }),
                     this);
    g_object_unref(content);

    // Three backgrounds have to be clear for the desktop to show around the panels: the window's
    // (its CSS), the view's (this colour) and the page's (its style sheet). One left opaque would
    // fill the gaps.
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
    // Each side falls back by itself: a kept width of 640 with no kept height opens at 640 by 560.
    int width = saved_.width.value_or(kDefaultWidth);
    int height = saved_.height.value_or(kDefaultHeight);
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));

    g_signal_connect(
        view_, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer self) -> gboolean {
            // Returning FALSE leaves responses to WebKit's default handling. They also have to
            // leave before the cast below, which holds only for the two navigation kinds of
            // decision.
            if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(nav);
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            auto* w = static_cast<WidgetWindow*>(self);
            // The judgement depends on origin_, which show() sets before it starts the first load.
            // A missing address is judged as an empty string.
            Navigation what = navigationFor(uri ? uri : "", w->origin_);
            // A new window is never the widget's; a link out needs the user's click.
            if (what == Navigation::Load && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                what = Navigation::Refuse;
            if (what == Navigation::OpenOutside &&
                !webkit_navigation_action_is_user_gesture(action))
                what = Navigation::Refuse;
            if (what == Navigation::Load) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
                // xdg-open is tried only for a link that is still to open outside after the checks
                // above. If it can't be started, the event is the same window-refused as for a
                // forbidden address.
                bool opened = what == Navigation::OpenOutside && openOutside(uri);
                w->events_.event(opened ? "window-opened-outside" : "window-refused",
                                 Json::Object{{"uri", std::string(uri ? uri : "")}});
            }
            // TRUE ends the signal here; otherwise WebKit's default handler would go on to decide
            // as well.
            return TRUE;
        }),
        this);
    // No file of the user's reaches the page through a file chooser, and the page gets none
    // of the permissions a web page may ask for.
    g_signal_connect(
        view_, "run-file-chooser",
        G_CALLBACK(+[](WebKitWebView*, WebKitFileChooserRequest* request, gpointer) -> gboolean {
            // The request is cancelled and then reported as handled, since returning FALSE would
            // let WebKit open its own chooser.
            webkit_file_chooser_request_cancel(request);
            return TRUE;
        }),
        nullptr);
    g_signal_connect(
        view_, "permission-request",
        G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
            webkit_permission_request_deny(request);
            return TRUE;
        }),
        nullptr);
    // A widget's menu: reload it, or close it.
    GSimpleAction* closeAction = g_simple_action_new("close", nullptr);
    g_signal_connect(closeAction, "activate",
                     G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                         static_cast<WidgetWindow*>(self)->close();
                     }),
                     this);
    // The view takes over the action's one local reference: the menu handler below looks it up by
    // this key, and it is released along with the view.
    g_object_set_data_full(G_OBJECT(view_), "vardle-close", closeAction, g_object_unref);
    g_signal_connect(
        view_, "context-menu",
        G_CALLBACK(+[](WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult*,
                       gpointer) -> gboolean {
            // WebKit's own entries are removed before the two of ours go in. FALSE at the end lets
            // the changed menu appear; TRUE would suppress it.
            webkit_context_menu_remove_all(menu);
            webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(
                                                 WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
            auto* action = G_ACTION(g_object_get_data(G_OBJECT(view), "vardle-close"));
            webkit_context_menu_append(
                menu, webkit_context_menu_item_new_from_gaction(action, "Close", nullptr));
            return FALSE;
        }),
        nullptr);
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
            auto* w = static_cast<WidgetWindow*>(self);
            w->events_.event("window-page-ended", Json::Object{});
            // The page's core went with it; a fresh load makes a new one.
            if (!w->closed_) w->reload();
        }),
        this);

    // The press a drag of the page's background starts from; it goes on to the page.
    GtkGesture* press = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_PRIMARY);
    // In the capture phase the press is recorded before the view handles it, so its details are
    // already stored when the page answers that press with a request to move.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(
        press, "pressed",
        G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer self) {
            auto* w = static_cast<WidgetWindow*>(self);
            auto* single = GTK_GESTURE_SINGLE(gesture);
            GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(gesture));
            w->pressDevice_ = gtk_gesture_get_device(GTK_GESTURE(gesture));
            w->pressButton_ = gtk_gesture_single_get_current_button(single);
            w->pressTime_ = event ? gdk_event_get_time(event) : GDK_CURRENT_TIME;
            double wx = x;
            double wy = y;
            // The gesture reports positions within the view, while the move is begun on the
            // window, so the point is converted to the window's coordinates.
            gtk_widget_translate_coordinates(GTK_WIDGET(w->view_), w->window_, x, y, &wx, &wy);
            w->pressX_ = wx;
            w->pressY_ = wy;
        }),
        this);
    gtk_widget_add_controller(GTK_WIDGET(view_), GTK_EVENT_CONTROLLER(press));

    GtkEventController* keys = gtk_shortcut_controller_new();
    // Capturing at the window means these keys are seen before the web view gets them, and the
    // TRUE each handler returns keeps them from the page.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    // The handlers passed in capture nothing, so they convert to the plain function pointer GTK
    // takes; the window reaches them as user data. A bar in the trigger text separates alternative
    // keys.
    auto shortcut = [&](const char* trigger, GtkShortcutFunc fn) {
        gtk_shortcut_controller_add_shortcut(
            GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger),
                             gtk_callback_action_new(fn, this, nullptr)));
    };
    shortcut("<Control>r|F5", [](GtkWidget*, GVariant*, gpointer self) -> gboolean {
        static_cast<WidgetWindow*>(self)->reload();
        return TRUE;
    });
    shortcut("<Control>w|<Control>q", [](GtkWidget*, GVariant*, gpointer self) -> gboolean {
        static_cast<WidgetWindow*>(self)->close();
        return TRUE;
    });
    gtk_widget_add_controller(window_, keys);

    g_signal_connect(window_, "close-request",
                     G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                         static_cast<WidgetWindow*>(self)->close();
                         return TRUE;  // the window goes with its owner
                     }),
                     this);
    g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         static_cast<WidgetWindow*>(self)->realized();
                     }),
                     this);
    g_signal_connect(window_, "map", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         static_cast<WidgetWindow*>(self)->mapped();
                     }),
                     this);
    g_signal_connect(window_, "notify::is-active",
                     G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer self) {
                         auto* w = static_cast<WidgetWindow*>(self);
                         // Raised for the user, the window goes back below once they turn away.
                         if (w->forward_ && !gtk_window_is_active(GTK_WINDOW(window))) w->putBack();
                     }),
                     this);
}

// The origin is stored before the load starts because the policy handler compares the very first
// navigation with it.
void WidgetWindow::show(const std::string& address, const std::string& origin) {
    origin_ = origin;
    gtk_window_present(GTK_WINDOW(window_));
    webkit_web_view_load_uri(view_, address.c_str());
}

// The surface exists only from realizing on, so the desk can't be made in build(). Realizing again
// replaces it with one for the new surface.
void WidgetWindow::realized() {
    desk_ = std::make_unique<X11Desk>(gtk_native_get_surface(GTK_NATIVE(window_)));
}

// The corner is restored only when both coordinates were kept; the test is for presence, so 0,0
// counts as a place. If it lies on no current monitor, the window stays where the window manager
// put it.
void WidgetWindow::mapped() {
    if (!desk_) return;
    if (saved_.x && saved_.y) {
        int width = saved_.width.value_or(kDefaultWidth);
        int height = saved_.height.value_or(kDefaultHeight);
        if (onSomeMonitor(gtk_widget_get_display(window_), *saved_.x, *saved_.y, width, height))
            desk_->moveTo(*saved_.x, *saved_.y);
    }
    desk_->keepBelow(true);
}

void WidgetWindow::message(const std::string& text) {
    auto parsed = parseJson(text);
    // The pointer is null when the text didn't parse. Such text, like JSON that isn't an object,
    // is ignored without an event.
    const Json* m = std::get_if<Json>(&parsed);
    if (!m || !m->isObject()) return;
    if ((*m)["move"].asBool()) beginMove();
    // A message may carry a move and a size together, and both are acted on. A size that
    // windowSizeFrom gives no value for leaves the window as it is.
    if (m->has("size")) {
        if (auto size = windowSizeFrom((*m)["size"])) sizeToPage(size->first, size->second);
    }
}

// The size request is the least the view accepts, and the default size is what the window then
// takes. Going from 880 by 560 to 640 by 400 needs both: the first lowers the limit, the second
// shrinks the window. saved_ is left alone until keepPlace().
void WidgetWindow::sizeToPage(int width, int height) {
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    // A window that can't be resized by the user still takes a new default size; without it
    // the window would only ever grow.
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    events_.event("window-sized", Json::Object{{"width", width}, {"height", height}});
}

void WidgetWindow::beginMove() {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    // With no press recorded yet there is no device to drag with, so the request is dropped.
    if (!surface || !pressDevice_ || !GDK_IS_TOPLEVEL(surface)) return;
    // The window system carries on the drag from here, using the device, button, point and time of
    // the recorded press, because the page's message brings none of them.
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pressDevice_, static_cast<int>(pressButton_),
                            pressX_, pressY_, pressTime_);
}

void WidgetWindow::bringForward() {
    if (closed_) return;
    forward_ = true;
    // The hold below others is lifted before presenting, or the window manager could keep the
    // window under the rest even as it is presented. Without a desk the present call does what it
    // can alone.
    if (desk_) desk_->keepBelow(false);
    gtk_window_present(GTK_WINDOW(window_));
    events_.event("window-raised", Json::Object{});
}

// Reached both from the dismiss notification and from loss of focus. Clearing forward_ means that
// a later loss of focus doesn't ask again.
void WidgetWindow::putBack() {
    if (closed_) return;
    forward_ = false;
    if (desk_) desk_->keepBelow(true);
}

void WidgetWindow::reload() {
    if (!closed_) webkit_web_view_reload(view_);
}

// Starts from the kept place and replaces only what can be measured now. With 100,80 and 880 by
// 560 kept, and a window of 640 by 400 whose corner can't be read, the result is 100,80 and 640 by
// 400.
WindowPlace WidgetWindow::place() const {
    WindowPlace now = saved_;
    if (desk_) {
        if (auto corner = desk_->place()) {
            now.x = corner->first;
            now.y = corner->second;
        }
    }
    int width = gtk_widget_get_width(window_), height = gtk_widget_get_height(window_);
    // Both sides must reach the minimum or neither is taken, so a window not yet laid out, which
    // measures 0 by 0, doesn't overwrite the kept size.
    if (width >= kWindowMinSide && height >= kWindowMinSide) {
        now.width = width;
        now.height = height;
    }
    return now;
}

void WidgetWindow::keepPlace() {
    WindowPlace now = place();
    // An unchanged place is still written when the file doesn't exist. Below, saved_ changes only
    // after a successful write, so it keeps matching what was last loaded or stored.
    if (now == saved_ && g_file_test(placeFile_.c_str(), G_FILE_TEST_EXISTS)) return;
    if (saveWindowPlace(placeFile_, now))
        saved_ = now;
    else
        events_.event("window-place-not-kept", Json::Object{{"file", placeFile_}});
}

void WidgetWindow::close() {
    if (closed_) return;
    // Saved while the window is still mapped, because the desk gives no corner for a hidden one.
    keepPlace();
    // Set before hiding: hiding can make the window inactive, and putBack() then returns at once.
    // It also makes a second close() do nothing, so onClosed is called once.
    closed_ = true;
    gtk_widget_set_visible(window_, FALSE);
    events_.event("window-closed", Json::Object{});
    if (onClosed) onClosed();
}

void WidgetWindow::evaluate(const std::string& script,
                            std::function<void(std::optional<Json>, std::string)> done) {
    using Done = std::function<void(std::optional<Json>, std::string)>;
    // The call returns at once and the answer comes later through the main loop. The callback is
    // moved to the heap to travel through the single data pointer, and the unique_ptr in the
    // handler frees it on each way out.
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> finish(static_cast<Done*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (!value) {
                // The message is copied before the error that owns it is freed.
                std::string why = error ? error->message : "no result";
                if (error) g_error_free(error);
                (*finish)(std::nullopt, why);
                return;
            }
            // A script with no result still counts as a success: undefined gives a default Json
            // and an empty reason, not nullopt. A result of 2 becomes the text "2" and is parsed
            // back to a number; text that doesn't parse leaves the default too.
            std::optional<Json> answer = Json();
            if (!jsc_value_is_undefined(value)) {
                char* text = jsc_value_to_json(value, 0);
                auto parsed = parseJson(text ? text : "null");
                g_free(text);
                if (auto* j = std::get_if<Json>(&parsed)) answer = std::move(*j);
            }
            g_object_unref(value);
            (*finish)(answer, "");
        },
        new Done(std::move(done)));
}

void WidgetWindow::snapshot(const std::string& file, std::function<void(bool, int, int)> done) {
    using Done = std::pair<std::string, std::function<void(bool, int, int)>>;
    // Also asynchronous: the file name travels with the callback in one heap pair, since the PNG
    // is written only when the picture arrives.
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
        nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> finish(static_cast<Done*>(data));
            GdkTexture* texture =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            // No picture means no file, reported as false with a size of 0 by 0. If only the
            // writing fails, done gets false with the picture's real size.
            if (!texture) {
                finish->second(false, 0, 0);
                return;
            }
            bool saved = gdk_texture_save_to_png(texture, finish->first.c_str());
            int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
            g_object_unref(texture);
            finish->second(saved, width, height);
        },
        new Done(file, std::move(done)));
}

}  // namespace vardle
