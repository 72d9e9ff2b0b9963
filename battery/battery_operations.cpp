/*
 * Builds a table of one operation, whose handler ignores its arguments, refreshes the core's
 * battery and returns the panel's array.
 */
#include "battery/battery_operations.h"

#include "battery/battery_panel.h"
#include "core/vardle_core.h"

namespace vardle {

namespace {

// The kinds follow the order in which batteryPanel() fills its array, so a change there needs one
// here.
bool batteryRule(const ScriptValue& v) {
    if (!v.isArray() || v.array().size() != 8) return false;
    const auto& a = v.array();
    return a[0].isFloat() && a[1].isInteger() && a[2].isString() && a[3].isInteger() &&
           a[4].isFloat() && a[5].isFloat() && a[6].isFloat() && a[7].isString();
}

}  // namespace

const OperationList& batteryOperations() {
    static const OperationList ops = {
        {"updateBattery",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(batteryPanel(c.battery()));
         },
         batteryRule},
    };
    return ops;
}

}  // namespace vardle
