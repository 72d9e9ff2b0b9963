#include "memory/memory_operations.h"

#include "core/vardle_core.h"
#include "memory/memory_panel.h"

namespace vardle {

const OperationList& memoryOperations() {
    static const OperationList ops = {
        {"updateMemory_",
         {Param::Boolean},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(memoryPanel(c.memory(), a[0].boolean()));
         },
         answers::texts<11>},
    };
    return ops;
}

}  // namespace vardle
