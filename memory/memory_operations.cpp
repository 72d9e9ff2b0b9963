/*
 * Publishes the two memory calls a script can make. updateMemory_ takes a new reading and answers
 * the panel's texts. getMemoryAmounts measures nothing itself, so before the first successful
 * updateMemory_ its four page amounts are 0.
 */
#include "memory/memory_operations.h"

#include "core/vardle_core.h"
#include "memory/memory_panel.h"

namespace vardle {

namespace {

// Five whole megabyte amounts.
bool amountsRule(const ScriptValue& v) {
    if (!v.isArray() || v.array().size() != 5) return false;
    for (auto& e : v.array())
        if (!e.isInteger() || e.number() < 0) return false;
    return true;
}

}  // namespace

const OperationList& memoryOperations() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const OperationList ops = {
        {"updateMemory_",
         {Param::Boolean},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(memoryPanel(c.memory(), a[0].boolean()));
         },
         answers::texts<11>},
        // The amounts updateMemory_ last read, as numbers for the page's history.
        {"getMemoryAmounts",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(memoryAmounts(c.memory()));
         },
         amountsRule},
    };
    return ops;
}

}  // namespace vardle
