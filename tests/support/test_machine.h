// A described machine in a fresh home folder, and a page that records what reaches it.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/machine/described_machine.h"
#include "platform/posix_files.h"

namespace vardle::testing {

class TempHome {
  public:
    TempHome() {
        char tmpl[] = "/tmp/vardle-test-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempHome() { PosixFiles("").removeTree(path_); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return joinPath(path_, rel); }

  private:
    std::string path_;
};

// Keeps what a real-machine source reports, one "name {fields}" line an event.
class RecordedEvents : public EventSink {
  public:
    void event(const std::string& name, Json fields) override {
        seen.push_back(name + " " + fields.dump());
    }
    std::vector<std::string> seen;
};

class RecordingPage : public WebView, public WindowScriptObject, public WidgetLayer {
  public:
    std::optional<std::string> evaluate(const std::string& script) override {
        evaluated.push_back(script);
        return answer;
    }
    void callFunction(const std::string& name, const ScriptValue::Array& args) override {
        calls.emplace_back(name, args);
    }
    void setValue(const std::string& key, ScriptObject* object) override {
        published[key] = object;
    }
    void postNotification(const std::string& name) override { notifications.push_back(name); }

    std::vector<std::string> evaluated;
    std::optional<std::string> answer = std::string();
    std::vector<std::pair<std::string, ScriptValue::Array>> calls;
    std::map<std::string, ScriptObject*> published;
    std::vector<std::string> notifications;
};

// Parses a JSON text written in a test.
inline Json json(std::string_view text) {
    return std::get<Json>(parseJson(text));
}

// The events of one name, in order.
inline std::vector<Json> eventsNamed(const DescribedMachine& m, const std::string& name) {
    std::vector<Json> out;
    for (auto& e : m.events())
        if (e["event"].asString() == name) out.push_back(e);
    return out;
}

}  // namespace vardle::testing
