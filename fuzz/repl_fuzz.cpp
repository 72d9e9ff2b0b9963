// The repl's line parser and request handling, on a described machine.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>

#include "core/plugin_api.h"
#include "core/vardle_core.h"
#include "host/repl.h"
#include "platform/machine/described_machine.h"

using namespace vardle;

namespace {

// Gives up ownership to the caller, who must hand the object back to release below.
ScriptObject* create(const Platform* p, WebView* w) {
    return vardleCore::initWithWebView(*p, w).release();
}
void publish(ScriptObject* c, WindowScriptObject* w) {
    // The cast is unchecked, so the object must be one that create made.
    static_cast<vardleCore*>(c)->windowScriptObjectAvailable(*w);
}
void release(ScriptObject* c) {
    delete static_cast<vardleCore*>(c);
}
const PluginApi api = {kPluginApiVersion, create, publish, release};

class Quiet : public EventSink {
    void event(const std::string&, Json) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once per process and shared by all inputs, so files written there outlive a single
    // input.
    static std::string home = [] {
        char tmpl[] = "/tmp/vardle-fuzz-XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    static Quiet quiet;
    // Each input gets a new machine and session, so no in-memory state carries over. The session
    // refers to the machine and is destroyed before it.
    DescribedMachine machine(
        std::get<Json>(parseJson(R"({"host": {"vm": {"free": 1, "active": 2}}})")), home, &quiet);
    Session session(api, machine, quiet);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    // With <= an empty input still yields one empty line, as does a newline at the very end; start
    // then becomes size + 1 and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        // Huge clock moves are refused by the repl; keep the machine's timers small too.
        (void)answerRequest(session, line);
        start = end + 1;
    }
    return 0;
}
