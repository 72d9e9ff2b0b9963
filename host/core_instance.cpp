/*
 * Guards one core's life: it is made with this object's own copy of the services, and calls to it
 * are skipped while core_ is null.
 */
#include "host/core_instance.h"

namespace vardle {

CoreInstance::CoreInstance(const PluginApi& api, const Platform& services, WidgetLayer& layer)
    : api_(api), services_(services) {
    services_.widgetLayer = &layer;
}

bool CoreInstance::open(WebView& view, WindowScriptObject& window) {
    // A repeated open keeps the existing core and ignores the new view and window.
    if (core_) return true;
    core_ = api_.initWithWebView(&services_, &view);
    if (core_) api_.windowScriptObjectAvailable(core_, &window);
    return core_ != nullptr;
}

void CoreInstance::release() {
    if (!core_) return;
    ScriptObject* core = core_;
    // Cleared before the release, so isOpen is already false while the plug-in tears the core
    // down.
    core_ = nullptr;
    api_.release(core);
}

void CoreInstance::sampleMetrics(Metrics& out) const {
    if (core_) api_.sampleMetrics(core_, &out);
}

}  // namespace vardle
