#include "network/network_operations.h"

#include "core/script_args.h"
#include "core/vardle_core.h"
#include "network/network_panel.h"

namespace vardle {

const OperationList& networkOperations() {
    static const OperationList ops = {
        // The selector is read as a text: 0 as a number selects every interface as "0" does.
        {"updateNetwork_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(networkPanel(c.network(), textOf(a[0])));
         }},
        {"getMainIPAddress",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(mainIPAddress(*c.platform().interfaces, *c.platform().http));
         }},
    };
    return ops;
}

}  // namespace vardle
