/*
 * Offers the sensors panel to the page as one named operation, with a rule that describes the
 * shape of its result.
 */
#include "sensors/sensors_operations.h"

#include "core/vardle_core.h"
#include "sensors/sensors_panel.h"

namespace vardle {

namespace {

// Ten texts and the fan speed, a whole number, at position 8.
bool sensorsRule(const ScriptValue& v) {
    // The size is tested before position 8 is read, so a shorter array is refused, not overrun.
    if (!v.isArray() || v.array().size() != 11 || !v.array()[8].isInteger()) return false;
    for (size_t i = 0; i < 11; ++i)
        if (i != 8 && !v.array()[i].isString()) return false;
    return true;
}

}  // namespace

const OperationList& sensorsOperations() {
    static const OperationList ops = {
        {"updateSensors_andFans_",
         {Param::Int16, Param::Boolean},
         [](vardleCore& c, const ScriptValue::Array& a) {
             // Both elements are read unchecked, so the arguments must already be converted to the
             // two kinds above.
             return ScriptValue(
                 sensorsPanel(c.sensors(), static_cast<int16_t>(a[0].number()), a[1].boolean()));
         },
         sensorsRule},
    };
    return ops;
}

}  // namespace vardle
