/*
 * Binds the names the page may call to the desktop and log functions. Each entry gives the
 * parameter kinds, a lambda that unpacks the arguments and wraps the result in a ScriptValue, and
 * a rule that recognises the answers. A lambda indexes only the arguments its own parameter list
 * declares, so the two must change together. The same goes for a service's result texts and its
 * rule.
 */
#include "desktop/desktop_operations.h"

#include "core/script_args.h"
#include "core/vardle_core.h"
#include "desktop/desktop_services.h"
#include "desktop/log_file.h"

namespace vardle {

namespace {

// The picture as a file address, or the word the page takes for none.
bool wallpaperRule(const ScriptValue& v) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The third slash
    // is the first one of an absolute path.
    return v == ScriptValue("nopicture") || (v.isString() && v.string().rfind("file:///", 0) == 0);
}

// The stock button, or the icon just written beside the page.
bool applicationIconRule(const ScriptValue& v) {
    return v == ScriptValue("Images/extraAppButton.png") || v == ScriptValue("extraAppIcon.png");
}

// An icon's path, or "x" when the process has none.
bool pidIconRule(const ScriptValue& v) {
    return v == ScriptValue("x") || (v.isString() && v.string().rfind('/', 0) == 0);
}

}  // namespace

const OperationList& desktopOperations() {
    // Built at the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const OperationList ops = {
        {"wallpaperPicture",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(desktop::wallpaperPicture(c.platform()));
         },
         wallpaperRule},
        {"pathToApplicationIcon_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(desktop::pathToApplicationIcon(c.platform(), textOf(a[0])));
         },
         applicationIconRule},
        {"pathToAppIconForPID_",
         {Param::Int32},
         [](vardleCore& c, const ScriptValue::Array& a) {
             // The cast is defined only for a number within int32_t's range, so the conversion for
             // Param::Int32 must come first.
             return ScriptValue(
                 desktop::pathToAppIconForPID(c.platform(), static_cast<int32_t>(a[0].number())));
         },
         pidIconRule},
        {"launchAppWithName_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(desktop::launchAppWithName(c.platform(), textOf(a[0])));
         },
         answers::boolean},
        {"playSoundNamed_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(desktop::playSoundNamed(c.platform(), textOf(a[0])));
         },
         answers::boolean},
        {"writeToLog_openLogFile_",
         {Param::Value, Param::Boolean},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(desktop::writeToLog(c.platform(), textOf(a[0]), a[1].boolean()));
         },
         answers::boolean},
    };
    return ops;
}

}  // namespace vardle
