#include "host/session.h"

namespace vardle {

Session::Session(const PluginApi& api, Machine& machine, EventSink& events)
    : machine_(machine), page_(events), core_(api, machine.platform(), page_) {
    core_.open(page_, page_);
}

Session::~Session() {
    close();
}

void Session::close() {
    core_.release();
}

bool Session::sampleMetrics(Metrics& out) {
    if (!core_.isOpen()) return false;
    core_.sampleMetrics(out);
    return true;
}

std::optional<ScriptValue> Session::call(const std::string& name, const ScriptValue::Array& args,
                                         std::string& error) {
    ScriptObject* target = page_.published("vardleCore");
    if (!core_.isOpen() || !target) {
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
