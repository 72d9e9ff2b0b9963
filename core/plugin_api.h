// The entry the host finds in the plug-in's shared library.
#pragma once

#include "platform/metrics.h"
#include "platform/platform.h"

namespace vardle {

struct PluginApi {
    int version;
    // initWithWebView: the new core, or nullptr when the plug-in can't be used.
    ScriptObject* (*initWithWebView)(const Platform* platform, WebView* webView);
    void (*windowScriptObjectAvailable)(ScriptObject* core, WindowScriptObject* window);
    // Releases the core: dealloc.
    void (*release)(ScriptObject* core);
    // Refreshes the samplers and hands their figures to a scraper.
    void (*sampleMetrics)(ScriptObject* core, Metrics* out);
};

constexpr int kPluginApiVersion = 2;
constexpr const char* kPluginEntrySymbol = "vardle_plugin_api";

}  // namespace vardle

extern "C" const vardle::PluginApi* vardle_plugin_api();
