/*
 * Lists the alert and update operations the page can call, each with its name, the kinds of its
 * parameters, a handler and a rule its answer must meet. A handler turns the script arguments into
 * native values, calls the function that does the work and wraps the result as a script value.
 * Handlers index the argument array directly, so an entry's parameter list must cover each index
 * its handler uses.
 */
#include "alerts/alert_operations.h"

#include "alerts/growl_alerts.h"
#include "alerts/update_check.h"
#include "core/script_args.h"
#include "core/vardle_core.h"

namespace vardle {

namespace {

// Tells an empty list apart from no value at all: checkForUpdates answers with the former.
bool emptyListRule(const ScriptValue& v) {
    return v.isArray() && v.array().empty();
}

ScriptValue names(const std::vector<std::string>& list) {
    ScriptValue::Array out;
    for (auto& n : list) out.emplace_back(n);
    return ScriptValue(std::move(out));
}

// The registration record as the page can hold it: [key, value] pairs in the record's order.
// The icon's bytes have no script form; the page learns only whether there is one.
ScriptValue registrationRecord(const NotificationRegistration& r) {
    ScriptValue::Array record;
    auto pair = [&](const char* key, ScriptValue value) {
        record.emplace_back(ScriptValue::Array{ScriptValue(key), std::move(value)});
    };
    pair("ApplicationName", ScriptValue(r.applicationName));
    // Without icon bytes the pair is left out, not sent as false, so the record then has three
    // pairs instead of four.
    if (r.applicationIcon) pair("ApplicationIcon", ScriptValue(true));
    pair("AllNotifications", names(r.allNotifications));
    pair("DefaultNotifications", names(r.defaultNotifications));
    return ScriptValue(std::move(record));
}

}  // namespace

const OperationList& alertOperations() {
    // Built on the first call and shared by later ones.
    static const OperationList ops = {
        {"checkGrowlUpdates____",
         {Param::Value, Param::Value, Param::Value, Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             checkGrowlUpdates(c, a[0], a[1], a[2], a[3]);
             return ScriptValue();
         },
         answers::nothing},
        {"postGrowlNotify_ofType_withExtra_",
         {Param::Value, Param::Int16, Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             // The narrowing cast needs a number that fits 16 bits, which is why the parameter is
             // declared Int16.
             postGrowlNotify(c, textOf(a[0]), static_cast<int16_t>(a[1].number()), a[2]);
             return ScriptValue();
         },
         answers::nothing},
        {"growlPresents",
         {},
         [](vardleCore& c, const ScriptValue::Array&) { return ScriptValue(growlPresents(c)); },
         answers::boolean},
        {"registrationDictionaryForGrowl",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return registrationRecord(registrationDictionaryForGrowl(c));
         },
         answers::list},
        {"checkForUpdates",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             c.updateChecks().checkForUpdates();
             // Returned at once, before any answer has arrived; the version comes later through a
             // call into the page.
             return ScriptValue(ScriptValue::Array{});
         },
         emptyListRule},
        {"growlNotificationWasClicked_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             growlNotificationWasClicked(c, leadingInt32(a[0]));
             return ScriptValue();
         },
         answers::nothing},
    };
    return ops;
}

}  // namespace vardle
