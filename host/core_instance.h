// One core object and the services it was handed when it was made: the machine's, with the
// widget layer of the place its page is shown in (a served page, the window, the headless
// page of call and repl). The core keeps a reference to those services, so they live here as
// long as it does, and the machine's own set is never changed under another core.
#pragma once

#include "host/plugin_loader.h"
#include "platform/platform.h"

namespace vardle {

class CoreInstance {
  public:
    // services: what the core relies on; layer replaces its widget layer.
    CoreInstance(const PluginApi& api, const Platform& services, WidgetLayer& layer);
    ~CoreInstance() { release(); }
    CoreInstance(const CoreInstance&) = delete;
    CoreInstance& operator=(const CoreInstance&) = delete;

    // initWithWebView, then windowScriptObjectAvailable on the page; false when the plug-in
    // can't be used.
    bool open(WebView& view, WindowScriptObject& window);
    // dealloc; nothing after it reaches the core.
    void release();
    bool isOpen() const { return core_ != nullptr; }
    ScriptObject* object() const { return core_; }
    void sampleMetrics(Metrics& out) const;

  private:
    const PluginApi& api_;
    Platform services_;
    ScriptObject* core_ = nullptr;
};

}  // namespace vardle
