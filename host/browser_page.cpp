/*
 * Holds one page's published objects and carries the core's messages to it over a WebSocket.
 * Messages sent before the first connection wait in outbox_, and attachSocket delivers them in
 * order. detachSocket gives up the socket, also from the destructor.
 */
#include "host/browser_page.h"

#include <libsoup/soup.h>

namespace vardle {

BrowserPage::~BrowserPage() {
    detachSocket();
}

ScriptObject* BrowserPage::global(const std::string& key) const {
    auto it = globals_.find(key);
    return it == globals_.end() ? nullptr : it->second;
}

Json BrowserPage::globalsForPage() const {
    Json::Object out;
    for (auto& [key, object] : globals_) {
        Json::Array names;
        // Names the object excludes are left out, so the page's bridge builds nothing for them.
        for (auto& name : object->scriptNames())
            if (!object->isSelectorExcluded(name)) names.emplace_back(name);
        out.emplace_back(key, Json(std::move(names)));
    }
    return Json(std::move(out));
}

void BrowserPage::callFunction(const std::string& name, const ScriptValue::Array& args) {
    send(Json(Json::Object{{"call", name}, {"args", ScriptValue(args).toJson()}}));
}

void BrowserPage::send(const Json& message) {
    if (closed) return;
    std::string text = message.dump();
    if (socket_ && soup_websocket_connection_get_state(socket_) == SOUP_WEBSOCKET_STATE_OPEN) {
        soup_websocket_connection_send_text(socket_, text.c_str());
    } else if (!everConnected_) {
        outbox_.push_back(std::move(text));
    }
}

void BrowserPage::attachSocket(SoupWebsocketConnection* socket) {
    // This reference keeps the socket alive until detachSocket gives it back.
    socket_ = static_cast<SoupWebsocketConnection*>(g_object_ref(socket));
    everConnected_ = true;
    for (auto& text : outbox_) soup_websocket_connection_send_text(socket_, text.c_str());
    outbox_.clear();
}

void BrowserPage::detachSocket() {
    if (!socket_) return;
    // Handlers registered with this page as their data go first, so that closing the socket can't
    // call back into a page that is being destroyed.
    g_signal_handlers_disconnect_matched(socket_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         this);
    if (soup_websocket_connection_get_state(socket_) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(socket_, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    g_object_unref(socket_);
    socket_ = nullptr;
}

}  // namespace vardle
