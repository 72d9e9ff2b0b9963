// The widget layer: the page's web view, its window script object and the widget layer's own
// notifications.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script_value.h"

namespace vardle {

// An object the page's script can reach by name.
class ScriptObject {
  public:
    virtual ~ScriptObject() = default;
    // Calls the operation with this script name. Unknown names answer undefined and set
    // known to false.
    virtual ScriptValue invoke(std::string_view scriptName, const ScriptValue::Array& args,
                               bool& known) = 0;
    // Whether the operation is hidden from the script, and whether a field is.
    virtual bool isSelectorExcluded(std::string_view scriptName) const = 0;
    virtual bool isKeyExcluded(std::string_view key) const = 0;
    // The script names of its operations, so that a host in another process (a browser) can
    // give the page a property for each of them.
    virtual std::vector<std::string> scriptNames() const { return {}; }
};

// Calls an operation of a published object as the page's script does: an operation the object
// hides from the script, or a missing object, is as unknown as a name it doesn't have.
inline ScriptValue callAsPage(ScriptObject* target, std::string_view scriptName,
                              const ScriptValue::Array& args, bool& known) {
    known = false;
    if (!target || target->isSelectorExcluded(scriptName)) return ScriptValue();
    return target->invoke(scriptName, args, known);
}

class WindowScriptObject {
  public:
    virtual ~WindowScriptObject() = default;
    virtual void setValue(const std::string& key, ScriptObject* object) = 0;
};

class WebView {
  public:
    virtual ~WebView() = default;
    // Runs the text in the page's global scope before returning; the result as a text, or
    // nullopt when the page gives none.
    virtual std::optional<std::string> evaluate(const std::string& script) = 0;
    // Calls the page's global function with these arguments; the result is not used.
    virtual void callFunction(const std::string& name, const ScriptValue::Array& args) = 0;
};

class WidgetLayer {
  public:
    virtual ~WidgetLayer() = default;
    // "com.apple.dashboard.awake" brings the widget layer forward, ".dismiss" puts it away.
    virtual void postNotification(const std::string& name) = 0;
};

}  // namespace vardle
