// The page of call and repl modes: no browser, only events. Evaluations answer from a table
// the repl's "page" request fills.
#pragma once

#include <map>
#include <string>

#include "platform/events.h"
#include "platform/script_host.h"

namespace vardle {

class HeadlessPage : public WebView, public WindowScriptObject, public WidgetLayer {
  public:
    explicit HeadlessPage(EventSink& events) : events_(events) {}

    std::optional<std::string> evaluate(const std::string& script) override;
    void callFunction(const std::string& name, const ScriptValue::Array& args) override;
    void setValue(const std::string& key, ScriptObject* object) override;
    void postNotification(const std::string& name) override;

    // What the page answers to an evaluated text; a null value removes an answer.
    void setAnswers(const Json& answers);
    // The object published under key, or nullptr.
    ScriptObject* published(const std::string& key) const;

  private:
    EventSink& events_;
    std::map<std::string, std::string> answers_;
    std::map<std::string, ScriptObject*> globals_;
};

}  // namespace vardle
