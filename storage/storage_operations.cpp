#include "storage/storage_operations.h"

#include "core/script_args.h"
#include "core/vardle_core.h"
#include "storage/storage_panel.h"

namespace vardle {

const OperationList& storageOperations() {
    static const OperationList ops = {
        {"updateStorage",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(storagePanel(c.storage()));
         }},
        // The figures df shows, for the page: from the last updateStorage, nothing read anew.
        {"getVolumeBlocks",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(volumeBlocks(c.storage()));
         }},
        {"pathToDiskIcon_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             const Platform& p = c.platform();
             return ScriptValue(pathToDiskIcon(*p.files, *p.volumes, *p.images,
                                               vardleCore::cachesDir(*p.files), textOf(a[0])));
         }},
        // The handler of the volume notifications; its argument is not read.
        {"mountUnmountDevice_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array&) {
             c.storage().updateMountedDiskImages();
             return ScriptValue();
         }},
    };
    return ops;
}

}  // namespace vardle
