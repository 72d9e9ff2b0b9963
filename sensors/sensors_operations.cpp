#include "sensors/sensors_operations.h"

#include "core/vardle_core.h"
#include "sensors/sensors_panel.h"

namespace vardle {

const OperationList& sensorsOperations() {
    static const OperationList ops = {
        {"updateSensors_andFans_",
         {Param::Int16, Param::Boolean},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(
                 sensorsPanel(c.sensors(), static_cast<int16_t>(a[0].number()), a[1].boolean()));
         }},
    };
    return ops;
}

}  // namespace vardle
