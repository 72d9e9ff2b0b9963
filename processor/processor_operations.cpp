#include "processor/processor_operations.h"

#include "core/script_args.h"
#include "core/vardle_core.h"
#include "processor/processor_panel.h"

namespace vardle {

namespace {

// The machine's count, capped at two.
bool processorCountRule(const ScriptValue& v) {
    return v.isInteger() && v.number() >= 0 && v.number() <= 2;
}

}  // namespace

const OperationList& processorOperations() {
    static const OperationList ops = {
        {"askForProcessesListWithSort_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             std::string text = textOf(a[0]);
             char letter = text.empty() ? 0 : text.front();
             return ScriptValue(c.processor().getProcessListWithDelegate(&c, letter));
         },
         answers::boolean},
        {"takeProcessesList_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             c.takeProcessesList(a[0]);
             return ScriptValue();
         },
         answers::nothing},
        {"getProcessorCount",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             c.processorCount = c.processor().getProcessorCount();
             return ScriptValue(c.processorCount);
         },
         processorCountRule},
        {"updateProcessor_",
         {Param::Int32},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(processorPanel(c.processor(), c.processorCount));
         },
         answers::texts<11>},
        {"getAllProcessorsUsage",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(allProcessorsUsage(c.processor()));
         },
         answers::list},
    };
    return ops;
}

}  // namespace vardle
