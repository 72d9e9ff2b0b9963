/*
 * Lists the formatting operations that scripts can call, each with its name, parameter kinds, a
 * lambda and the kind of answer. The lambdas turn the argument into a number, call vardWrapper and
 * wrap its result as a ScriptValue.
 */
#include "format/format_operations.h"

#include "core/script_args.h"
#include "core/vardle_core.h"
#include "format/vard_wrapper.h"

namespace vardle {

const OperationList& formatOperations() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const OperationList ops = {
        {"isUserIdle",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(vardWrapper::isUserIdle(*c.platform().deviceRegistry));
         },
         answers::boolean},
        {"getOneAfterDot_",
         {Param::Value},
         [](vardleCore&, const ScriptValue::Array& a) {
             return ScriptValue(
                 vardWrapper::getOneAfterDot(static_cast<float>(leadingNumber(a[0]))));
         },
         answers::text},
        {"formatNumber_",
         {Param::Value},
         [](vardleCore&, const ScriptValue::Array& a) {
             auto [number, unit] = vardWrapper::formatNumber(leadingNumber(a[0]));
             return ScriptValue(ScriptValue::Array{ScriptValue(number), ScriptValue(unit)});
         },
         answers::texts<2>},
    };
    return ops;
}

}  // namespace vardle
