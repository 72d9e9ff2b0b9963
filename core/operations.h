// The table of script names and the operations they reach.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/script_value.h"

namespace vardle {

class vardleCore;

// How a parameter takes its script value: converted to a boolean or an integer of a width by
// the script engine's rules, or unchanged.
enum class Param { Boolean, Int16, Int32, Value };

// What an operation answers whatever the page passed, odd arguments included: its failure
// rule. It stands beside the operation so that a new operation cannot come without one; the
// core's test calls every operation with odd arguments and holds the answer to its rule.
using AnswerRule = bool (*)(const ScriptValue& answer);

struct Operation {
    std::string_view scriptName;
    std::vector<Param> params;
    // Receives the arguments already converted: Boolean gives a bool, Int16 and Int32 an
    // integer, Value the script value as it came (undefined when missing).
    ScriptValue (*run)(vardleCore& core, const ScriptValue::Array& args);
    AnswerRule answers = nullptr;
};

// The rules most operations share.
namespace answers {
inline bool nothing(const ScriptValue& v) {
    return v.isUndefined();
}
inline bool boolean(const ScriptValue& v) {
    return v.isBool();
}
inline bool text(const ScriptValue& v) {
    return v.isString();
}
inline bool list(const ScriptValue& v) {
    return v.isArray();
}
// A list of exactly count texts, as the panels give.
template <size_t count>
bool texts(const ScriptValue& v) {
    if (!v.isArray() || v.array().size() != count) return false;
    for (auto& e : v.array())
        if (!e.isString()) return false;
    return true;
}
}  // namespace answers

using OperationList = std::vector<Operation>;

// The core's own entries: its life and finishInit.
const OperationList& coreOperations();

// nullptr when the name is not in the table.
const Operation* findOperation(std::string_view scriptName);
// Every script name, in table order: each area's entries in the order of the table of areas,
// the core's own first.
std::vector<std::string_view> operationNames();
// Converts the page's arguments for the operation: missing ones are undefined, extra ones
// are dropped.
ScriptValue::Array convertArguments(const Operation& op, const ScriptValue::Array& args);

}  // namespace vardle
