#include "battery/battery_operations.h"

#include "battery/battery_panel.h"
#include "core/vardle_core.h"

namespace vardle {

const OperationList& batteryOperations() {
    static const OperationList ops = {
        {"updateBattery",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(batteryPanel(c.battery()));
         }},
    };
    return ops;
}

}  // namespace vardle
