/*
 * Runs a core without a user: the constructor builds the core over the machine's services and
 * opens it on the headless page, and call then reaches it through the object the page has under
 * "vardleCore". After close, call and sampleMetrics fail instead of touching the core.
 */
#include "host/session.h"

namespace vardle {

namespace {

// The machine's services, with the real machine's workspace made one that starts nothing.
Platform servicesFor(Machine& machine, std::unique_ptr<RecordingWorkspace>& workspace,
                     EventSink& events) {
    // A local copy, so replacing its workspace leaves the machine's own services as they were.
    Platform services = machine.platform();
    if (machine.followsWallClock() && services.workspace) {
        workspace = std::make_unique<RecordingWorkspace>(*services.workspace, events);
        services.workspace = workspace.get();
    }
    return services;
}

}  // namespace

// Members are made in the header's order, so workspace_ already exists, empty, when servicesFor
// fills it for core_. It is also destroyed after core_, which holds a plain pointer to it.
Session::Session(const PluginApi& api, Machine& machine, EventSink& events)
    : machine_(machine),
      page_(events),
      core_(api, servicesFor(machine, workspace_, events), page_) {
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
