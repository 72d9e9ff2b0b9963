#include "storage/storage_operations.h"

#include "core/script_args.h"
#include "core/vardle_core.h"
#include "storage/storage_panel.h"

namespace vardle {

namespace {

// One row a volume: name, free and total bytes, and three texts.
bool storageRowsRule(const ScriptValue& v) {
    if (!v.isArray()) return false;
    for (auto& e : v.array()) {
        if (!e.isArray() || e.array().size() != 6) return false;
        auto& a = e.array();
        if (!a[0].isString() || !a[1].isDouble() || !a[2].isDouble() || !a[3].isString() ||
            !a[4].isString() || !a[5].isString())
            return false;
    }
    return true;
}

// One row a volume as df counts it: name, total, every free block, what may be written, each
// no more than the one before.
bool volumeBlocksRule(const ScriptValue& v) {
    if (!v.isArray()) return false;
    for (auto& e : v.array()) {
        if (!e.isArray() || e.array().size() != 4 || !e.array()[0].isString()) return false;
        auto& a = e.array();
        if (!a[1].isDouble() || !a[2].isDouble() || !a[3].isDouble() ||
            a[3].number() > a[2].number() || a[2].number() > a[1].number())
            return false;
    }
    return true;
}

}  // namespace

const OperationList& storageOperations() {
    static const OperationList ops = {
        {"updateStorage",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(storagePanel(c.storage()));
         },
         storageRowsRule},
        // The figures df shows, for the page: from the last updateStorage, nothing read anew.
        {"getVolumeBlocks",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(volumeBlocks(c.storage()));
         },
         volumeBlocksRule},
        {"pathToDiskIcon_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             const Platform& p = c.platform();
             return ScriptValue(pathToDiskIcon(*p.files, *p.volumes, *p.images,
                                               vardleCore::cachesDir(*p.files), textOf(a[0])));
         },
         answers::text},
        // The handler of the volume notifications; its argument is not read.
        {"mountUnmountDevice_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array&) {
             c.storage().updateMountedDiskImages();
             return ScriptValue();
         },
         answers::nothing},
    };
    return ops;
}

}  // namespace vardle
