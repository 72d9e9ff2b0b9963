// The table of script names and the operations they reach.
#pragma once

#include <string_view>
#include <vector>

#include "platform/script_value.h"

namespace vardle {

class vardleCore;

// How a parameter takes its script value: converted to a boolean or an integer of a width by
// the script engine's rules, or unchanged.
enum class Param { Boolean, Int16, Int32, Value };

struct Operation {
    std::string_view scriptName;
    std::vector<Param> params;
    // Receives the arguments already converted: Boolean gives a bool, Int16 and Int32 an
    // integer, Value the script value as it came (undefined when missing).
    ScriptValue (*run)(vardleCore& core, const ScriptValue::Array& args);
};

using OperationList = std::vector<Operation>;

// The core's own entries: its life and finishInit.
const OperationList& coreOperations();

// nullptr when the name is not in the table.
const Operation* findOperation(std::string_view scriptName);
// Every script name, in table order: the core's entries, then each area's.
std::vector<std::string_view> operationNames();
// Converts the page's arguments for the operation: missing ones are undefined, extra ones
// are dropped.
ScriptValue::Array convertArguments(const Operation& op, const ScriptValue::Array& args);

}  // namespace vardle
