// One widget instance on a machine, with no user before it (call, repl, metrics): the headless
// page, the core made for it and the machine under it. On the real machine nothing the core
// opens is started (recording_workspace.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/core_instance.h"
#include "host/headless_page.h"
#include "host/plugin_loader.h"
#include "host/recording_workspace.h"

namespace vardle {

class Session {
  public:
    // Creates the core with initWithWebView and publishes it on the page.
    Session(const PluginApi& api, Machine& machine, EventSink& events);
    ~Session();

    // Calls an operation as the page does. nullopt when the name is unknown or the core is
    // closed; error then says which.
    std::optional<ScriptValue> call(const std::string& name, const ScriptValue::Array& args,
                                    std::string& error);
    // Refreshes the core's samplers and reads their figures; false when the core is closed.
    bool sampleMetrics(Metrics& out);
    // Releases the core (dealloc). Further calls fail.
    void close();
    bool open() const { return core_.isOpen(); }

    HeadlessPage& page() { return page_; }
    Machine& machine() { return machine_; }

  private:
    Machine& machine_;
    HeadlessPage page_;
    std::unique_ptr<RecordingWorkspace> workspace_;
    CoreInstance core_;
};

}  // namespace vardle
