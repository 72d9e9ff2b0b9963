#include "core/operations.h"

#include "alerts/alert_operations.h"
#include "battery/battery_operations.h"
#include "core/script_args.h"
#include "core/vardle_core.h"
#include "desktop/desktop_operations.h"
#include "format/format_operations.h"
#include "memory/memory_operations.h"
#include "network/network_operations.h"
#include "processor/processor_operations.h"
#include "sensors/sensors_operations.h"
#include "storage/storage_operations.h"

namespace vardle {

namespace {

ScriptValue nothing(vardleCore&, const ScriptValue::Array&) {
    return ScriptValue();
}

}  // namespace

const OperationList& coreOperations() {
    static const OperationList ops = {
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
    };
    return ops;
}

namespace {

// The one table the page sees: every area's entries joined.
const OperationList& table() {
    static const OperationList ops = [] {
        OperationList all;
        for (const OperationList* area :
             {&coreOperations(), &memoryOperations(), &formatOperations(), &processorOperations(),
              &storageOperations(), &networkOperations(), &batteryOperations(),
              &sensorsOperations(), &alertOperations(), &desktopOperations()})
            all.insert(all.end(), area->begin(), area->end());
        return all;
    }();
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
