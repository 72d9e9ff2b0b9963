/*
 * Ties the names the page calls to the sampler, the panel and the process list. Each entry holds
 * the name, the kinds of its parameters, the function to run and a rule describing its answer. The
 * entries share the core's processorCount: getProcessorCount stores it and updateProcessor_ reads
 * it, so the count has to be asked for before the panel can average over the right number of
 * units.
 */
#include "processor/processor_operations.h"

#include "core/script_args.h"
#include "core/vardle_core.h"
#include "processor/process_list.h"
#include "processor/processor_panel.h"

namespace vardle {

namespace {

// The machine's count, capped at two.
bool processorCountRule(const ScriptValue& v) {
    // isInteger comes first, so a text or a fraction is turned down before its number is looked
    // at. 0 is valid: it is the count when the machine refuses to tell.
    return v.isInteger() && v.number() >= 0 && v.number() <= 2;
}

bool secondsRule(const ScriptValue& v) {
    return v.isInteger() && v.number() >= 0;
}

}  // namespace

const OperationList& processorOperations() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const OperationList ops = {
        {"askForProcessesListWithSort_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             std::string text = textOf(a[0]);
             // front() on an empty text is undefined, hence the 0, which stands for no choice.
             char letter = text.empty() ? 0 : text.front();
             // The core is the receiver: the answer here says whether the tool was started, and
             // the list comes later through takeProcessesList.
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
             // The argument is accepted but not used; one sample covers all processors.
             return ScriptValue(processorPanel(c.processor(), c.processorCount));
         },
         answers::texts<11>},
        // The uptime in seconds, which the panel gives only as text.
        {"getUptimeSeconds",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(c.processor().getProcessorUptime());
         },
         secondsRule},
        // [full command line, application name], each "" when unknown: the process list
        // keeps the system's short name.
        {"getProcessCommand_",
         {Param::Int32},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(
                 processCommand(*c.platform().processes, static_cast<int32_t>(a[0].number())));
         },
         answers::texts<2>},
        {"getAllProcessorsUsage",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             // Takes no sample of its own, so the figures are as old as the last updateProcessor_.
             return ScriptValue(allProcessorsUsage(c.processor()));
         },
         answers::list},
    };
    return ops;
}

}  // namespace vardle
