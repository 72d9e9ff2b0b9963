#include "desktop/desktop_operations.h"

#include "core/script_args.h"
#include "core/vardle_core.h"
#include "desktop/desktop_services.h"
#include "desktop/log_file.h"

namespace vardle {

const OperationList& desktopOperations() {
    static const OperationList ops = {
        {"wallpaperPicture",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(desktop::wallpaperPicture(c.platform()));
         }},
        {"pathToApplicationIcon_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(desktop::pathToApplicationIcon(c.platform(), textOf(a[0])));
         }},
        {"pathToAppIconForPID_",
         {Param::Int32},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(
                 desktop::pathToAppIconForPID(c.platform(), static_cast<int32_t>(a[0].number())));
         }},
        {"launchAppWithName_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(desktop::launchAppWithName(c.platform(), textOf(a[0])));
         }},
        {"playSoundNamed_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(desktop::playSoundNamed(c.platform(), textOf(a[0])));
         }},
        {"writeToLog_openLogFile_",
         {Param::Value, Param::Boolean},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(desktop::writeToLog(c.platform(), textOf(a[0]), a[1].boolean()));
         }},
    };
    return ops;
}

}  // namespace vardle
