/*
 * Gives the host a constant table of plain functions, each of which casts the host's ScriptObject
 * back to the core and passes the call on.
 */
#include "core/metrics.h"
#include "core/plugin_api.h"
#include "core/vardle_core.h"

namespace {

vardle::ScriptObject* create(const vardle::Platform* platform, vardle::WebView* webView) {
    // Ownership passes to the host, which gives the core back through release below.
    return vardle::vardleCore::initWithWebView(*platform, webView).release();
}

void publish(vardle::ScriptObject* core, vardle::WindowScriptObject* window) {
    static_cast<vardle::vardleCore*>(core)->windowScriptObjectAvailable(*window);
}

void release(vardle::ScriptObject* core) {
    delete static_cast<vardle::vardleCore*>(core);
}

void metrics(vardle::ScriptObject* core, vardle::Metrics* out) {
    *out = vardle::sampleMetrics(*static_cast<vardle::vardleCore*>(core));
}

const vardle::PluginApi api = {vardle::kPluginApiVersion, create, publish, release, metrics};

}  // namespace

// C linkage keeps the name unmangled, so it matches kPluginEntrySymbol, and default visibility
// keeps it exported.
extern "C" __attribute__((visibility("default"))) const vardle::PluginApi* vardle_plugin_api() {
    return &api;
}
