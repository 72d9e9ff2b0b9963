/*
 * Reads requests from standard input one line at a time on the GLib main loop and passes them to
 * the window. readLine() waits for a line, hands it to handle() and starts the next read, so
 * requests begin in order. Scripts and snapshots finish later, so their answers may come after
 * those of later requests. The window and the event sink are borrowed and must outlive the
 * control.
 */
#include "host/window/window_control.h"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include "host/window/widget_window.h"

namespace vardle {

namespace {

// A request is a line of a script's length at most; a longer one is refused, not gathered.
constexpr gsize kMaxLine = 1 << 20;

}  // namespace

WindowControl::WindowControl(WidgetWindow& window, EventSink& events)
    : window_(window), events_(events) {
    // FALSE leaves descriptor 0 open when the stream is freed. The data stream keeps its own
    // reference to it.
    GInputStream* in = g_unix_input_stream_new(0, FALSE);
    input_ = g_data_input_stream_new(in);
    g_object_unref(in);
    cancel_ = g_cancellable_new();
    readLine();
}

WindowControl::~WindowControl() {
    // Cancelling makes the pending read finish with an error, and its callback then returns
    // without touching the freed control.
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    g_object_unref(input_);
}

void WindowControl::readLine() {
    g_data_input_stream_read_line_async(
        input_, G_PRIORITY_DEFAULT, cancel_,
        [](GObject* stream, GAsyncResult* result, gpointer self) {
            gsize length = 0;
            GError* error = nullptr;
            char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(stream), result,
                                                              &length, &error);
            bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            if (error) g_error_free(error);
            if (cancelled) return;  // the control is gone
            // Read errors other than cancelling end here too. No further read is started, and the
            // window stays open.
            if (!line) return;      // end of input
            auto* control = static_cast<WindowControl*>(self);
            // A line of 1048576 bytes still passes; one byte more is answered with an error, and
            // reading goes on.
            if (length > kMaxLine)
                control->events_.event("error", Json::Object{{"message", "request too long"}});
            else
                control->handle(std::string(line, length));
            g_free(line);
            // The control is used again after handle(), so an onClosed reached through a close
            // request must not delete it.
            control->readLine();
        },
        this);
}

// The first matching key wins: a request with both "evaluate" and "close" only runs the script.
// {"place": false} matches nothing and is answered as unknown. Blank lines get no answer.
void WindowControl::handle(const std::string& line) {
    if (line.empty()) return;
    auto parsed = parseJson(line);
    const Json* r = std::get_if<Json>(&parsed);
    if (!r || !r->isObject()) {
        events_.event("error", Json::Object{{"message", "a request is a JSON object"}});
        return;
    }
    // The callbacks below capture the sink rather than this, because an answer may arrive after
    // the control is gone.
    EventSink& events = events_;
    if ((*r)["evaluate"].isString()) {
        window_.evaluate(
            (*r)["evaluate"].asString(), [&events](std::optional<Json> result, std::string why) {
                if (result)
                    events.event("window-evaluated", Json::Object{{"result", *result}});
                else
                    events.event("window-evaluated", Json::Object{{"error", why}});
            });
    } else if ((*r)["snapshot"].isString()) {
        std::string file = (*r)["snapshot"].asString();
        window_.snapshot(file, [&events, file](bool saved, int width, int height) {
            events.event(
                "window-snapshot",
                Json::Object{
                    {"file", file}, {"saved", saved}, {"width", width}, {"height", height}});
        });
    } else if ((*r)["place"].asBool()) {
        WindowPlace p = window_.place();
        // A coordinate or side that isn't known is sent as an empty Json, so the four keys are
        // present in every answer.
        auto value = [](const std::optional<int>& v) { return v ? Json(*v) : Json(); };
        events_.event("window-place", Json::Object{{"x", value(p.x)},
                                                   {"y", value(p.y)},
                                                   {"width", value(p.width)},
                                                   {"height", value(p.height)}});
    } else if ((*r)["reload"].asBool()) {
        window_.reload();
    } else if ((*r)["close"].asBool()) {
        window_.close();
    } else {
        events_.event("error", Json::Object{{"message", "unknown request"}});
    }
}

}  // namespace vardle
