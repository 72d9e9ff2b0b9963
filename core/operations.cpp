#include "core/operations.h"

#include "core/script_args.h"
#include "core/vardle_core.h"

namespace vardle {

namespace {

ScriptValue nothing(vardleCore&, const ScriptValue::Array&) {
    return ScriptValue();
}

const std::vector<Operation>& table() {
    static const std::vector<Operation> ops = {
        // The core's life belongs to the host. Called from the page these would leak the
        // samplers, register twice or destroy a core that stays published: they do nothing.
        {"initWithWebView_", {Param::Value}, nothing},
        {"init", {}, nothing},
        {"dealloc", {}, nothing},
        {"windowScriptObjectAvailable_", {Param::Value}, nothing},
        {"finishInit",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             c.finishInit();
             return ScriptValue();
         }},
        {"updateMemory_",
         {Param::Boolean},
         [](vardleCore& c, const ScriptValue::Array& a) { return c.updateMemory(a[0].boolean()); }},
        {"isUserIdle",
         {},
         [](vardleCore& c, const ScriptValue::Array&) { return ScriptValue(c.isUserIdle()); }},
        {"getOneAfterDot_",
         {Param::Value},
         [](vardleCore&, const ScriptValue::Array& a) {
             return ScriptValue(
                 vardWrapper::getOneAfterDot(static_cast<float>(leadingNumber(a[0]))));
         }},
        {"formatNumber_",
         {Param::Value},
         [](vardleCore&, const ScriptValue::Array& a) {
             auto [number, unit] = vardWrapper::formatNumber(leadingNumber(a[0]));
             return ScriptValue(ScriptValue::Array{ScriptValue(number), ScriptValue(unit)});
         }},
        {"askForProcessesListWithSort_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return c.askForProcessesListWithSort(a[0]);
         }},
        {"takeProcessesList_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             c.takeProcessesList(a[0]);
             return ScriptValue();
         }},
        {"getProcessorCount",
         {},
         [](vardleCore& c, const ScriptValue::Array&) { return c.getProcessorCount(); }},
        {"updateProcessor_",
         {Param::Int32},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return c.updateProcessor(static_cast<int32_t>(a[0].number()));
         }},
        {"getAllProcessorsUsage",
         {},
         [](vardleCore& c, const ScriptValue::Array&) { return c.getAllProcessorsUsage(); }},
    };
    return ops;
}

}  // namespace

const Operation* findOperation(std::string_view scriptName) {
    for (auto& op : table())
        if (op.scriptName == scriptName) return &op;
    return nullptr;
}

std::vector<std::string_view> operationNames() {
    std::vector<std::string_view> names;
    for (auto& op : table()) names.push_back(op.scriptName);
    return names;
}

ScriptValue::Array convertArguments(const Operation& op, const ScriptValue::Array& args) {
    ScriptValue::Array out;
    out.reserve(op.params.size());
    for (size_t i = 0; i < op.params.size(); ++i) {
        const ScriptValue& v = i < args.size() ? args[i] : ScriptValue();
        switch (op.params[i]) {
            case Param::Boolean:
                out.emplace_back(toBoolean(v));
                break;
            case Param::Int16:
                out.emplace_back(static_cast<int64_t>(toInt16(v)));
                break;
            case Param::Int32:
                out.emplace_back(static_cast<int64_t>(toInt32(v)));
                break;
            case Param::Value:
                out.push_back(v);
                break;
        }
    }
    return out;
}

std::vector<std::string> vardleCore::scriptNames() const {
    std::vector<std::string> names;
    for (auto& op : table()) names.emplace_back(op.scriptName);
    return names;
}

ScriptValue vardleCore::invoke(std::string_view scriptName, const ScriptValue::Array& args,
                               bool& known) {
    const Operation* op = findOperation(scriptName);
    known = op != nullptr;
    if (!op) return ScriptValue();
    return op->run(*this, convertArguments(*op, args));
}

}  // namespace vardle
