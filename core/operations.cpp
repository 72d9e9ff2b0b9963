/*
 * Carries a call from the page to the core: the script name is looked up in one joined table, the
 * arguments are fitted to the operation's parameters, and its function is run on the core. The
 * table is joined from the areas on first use and shared by the lookup and both name listings, so
 * they agree on content and order.
 */
#include "core/operations.h"

#include "core/areas.h"
#include "core/script_args.h"
#include "core/vardle_core.h"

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
        {"initWithWebView_", {Param::Value}, nothing, answers::nothing},
        {"init", {}, nothing, answers::nothing},
        {"dealloc", {}, nothing, answers::nothing},
        {"windowScriptObjectAvailable_", {Param::Value}, nothing, answers::nothing},
        {"finishInit",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             c.finishInit();
             return ScriptValue();
         },
         answers::nothing},
    };
    return ops;
}

namespace {

// The one table the page sees: every area's entries joined.
const OperationList& table() {
    // Joined once and not changed afterwards, which keeps the pointers that findOperation gives
    // out valid.
    static const OperationList ops = [] {
        OperationList all;
        for (const Area& area : areas()) {
            const OperationList& own = area.operations();
            all.insert(all.end(), own.begin(), own.end());
        }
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
        // The conditional yields a temporary in both cases, and the const reference keeps it alive
        // to the end of this turn of the loop.
        const ScriptValue& v = i < args.size() ? args[i] : ScriptValue();
        switch (op.params[i]) {
            case Param::Boolean:
                out.emplace_back(toBoolean(v));
                break;
            case Param::Int16:
                // Narrowed to 16 bits first, then widened, so an operation finds the same integer
                // type for Int16 and Int32.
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
    // Undefined is also a proper answer of many operations, so only known tells the caller that
    // the name was missing.
    known = op != nullptr;
    if (!op) return ScriptValue();
    // The converted list has exactly one value per parameter, so an operation may index its
    // arguments without checking the count.
    return op->run(*this, convertArguments(*op, args));
}

}  // namespace vardle
