#include "format/format_operations.h"

#include "core/script_args.h"
#include "core/vardle_core.h"
#include "format/vard_wrapper.h"

namespace vardle {

const OperationList& formatOperations() {
    static const OperationList ops = {
        {"isUserIdle",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(vardWrapper::isUserIdle(*c.platform().deviceRegistry));
         }},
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
    };
    return ops;
}

}  // namespace vardle
