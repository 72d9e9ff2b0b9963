/*
 * Stands in for a browser page by reporting evaluations, page calls, published objects and
 * notifications as events. Only evaluations give something back, looked up in answers_ by the
 * exact script text.
 */
#include "host/headless_page.h"

namespace vardle {

std::optional<std::string> HeadlessPage::evaluate(const std::string& script) {
    auto it = answers_.find(script);
    // A web view gives the empty text for a result that is not a string.
    std::string result = it == answers_.end() ? "" : it->second;
    events_.event("evaluate", Json::Object{{"script", script}, {"result", result}});
    return result;
}

void HeadlessPage::callFunction(const std::string& name, const ScriptValue::Array& args) {
    events_.event("page-call",
                  Json::Object{{"function", name}, {"args", ScriptValue(args).toJson()}});
}

void HeadlessPage::setValue(const std::string& key, ScriptObject* object) {
    // A second object under the same key replaces the first; the map only points to objects and
    // doesn't own them.
    globals_[key] = object;
    events_.event("publish", Json::Object{{"key", key}});
}

void HeadlessPage::postNotification(const std::string& name) {
    events_.event("notification", Json::Object{{"name", name}});
}

void HeadlessPage::setAnswers(const Json& answers) {
    // The new answers are merged in: scripts not named here keep the answer they had.
    for (auto& [text, answer] : answers.asObject()) {
        if (answer.isNull())
            answers_.erase(text);
        else
            answers_[text] = answer.isString() ? answer.asString() : answer.dump();
    }
}

ScriptObject* HeadlessPage::published(const std::string& key) const {
    auto it = globals_.find(key);
    return it == globals_.end() ? nullptr : it->second;
}

}  // namespace vardle
