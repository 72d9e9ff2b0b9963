#include "host/session.h"

namespace vardle {

Session::Session(const PluginApi& api, Machine& machine, EventSink& events)
    : api_(api), machine_(machine), page_(events) {
    machine_.platform().widgetLayer = &page_;
    core_ = api_.initWithWebView(&machine_.platform(), &page_);
    if (core_) api_.windowScriptObjectAvailable(core_, &page_);
}

Session::~Session() {
    close();
}

void Session::close() {
    if (!core_) return;
    api_.release(core_);
    core_ = nullptr;
}

bool Session::sampleMetrics(Metrics& out) {
    if (!core_) return false;
    api_.sampleMetrics(core_, &out);
    return true;
}

std::optional<ScriptValue> Session::call(const std::string& name, const ScriptValue::Array& args,
                                         std::string& error) {
    ScriptObject* target = page_.published("vardleCore");
    if (!core_ || !target) {
        error = "the core is closed";
        return std::nullopt;
    }
    bool known = false;
    ScriptValue result = callAsPage(target, name, args, known);
    if (!known) {
        error = "unknown operation " + name;
        return std::nullopt;
    }
    return result;
}

}  // namespace vardle
