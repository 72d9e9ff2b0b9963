/*
 * Publishes the network, wireless and Bluetooth calls a script can make. Each entry names its
 * parameters, a function that passes the call to the panel code or the sampler, and a rule
 * describing the answer's form. The update calls take fresh readings, while bluetoothPower and
 * bluetoothDiscoverable report what the last updateBluetooth stored.
 */
#include "network/network_operations.h"

#include "core/script_args.h"
#include "core/vardle_core.h"
#include "network/network_panel.h"

namespace vardle {

namespace {

// The form airportPanel builds: installed, switched on, signal level, name. The size is tested
// first so that the indexing stays in range.
bool airportRule(const ScriptValue& v) {
    return v.isArray() && v.array().size() == 4 && v.array()[0].isBool() && v.array()[1].isBool() &&
           v.array()[2].isFloat() && v.array()[3].isString();
}

// The form bluetoothPanel builds, ending in the discoverable flag and the count of connected
// devices.
bool bluetoothRule(const ScriptValue& v) {
    return v.isArray() && v.array().size() == 4 && v.array()[2].isBool() &&
           v.array()[3].isInteger();
}

}  // namespace

const OperationList& networkOperations() {
    // Built once, on the first call, and shared by later callers.
    static const OperationList ops = {
        // The selector is read as a text: 0 as a number selects every interface as "0" does.
        {"updateNetwork_",
         {Param::Value},
         [](vardleCore& c, const ScriptValue::Array& a) {
             return ScriptValue(networkPanel(c.network(), textOf(a[0])));
         },
         answers::list},
        {"getMainIPAddress",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(mainIPAddress(*c.platform().interfaces, *c.platform().http));
         },
         answers::texts<2>},
        {"updateAirport",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(airportPanel(c.network()));
         },
         airportRule},
        // (set, power): switches the card when set is true; otherwise reads its power.
        {"powerAirport__",
         {Param::Boolean, Param::Boolean},
         [](vardleCore& c, const ScriptValue::Array& a) {
             // This asks the card itself, so it can differ from the power flag the last
             // updateAirport stored.
             if (!a[0].boolean()) return ScriptValue(c.network().getAirportPowerState());
             c.network().setAirportPower(a[1].boolean());
             // True means the request was passed on, not that the card changed.
             return ScriptValue(true);
         },
         answers::boolean},
        {"updateBluetooth",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(bluetoothPanel(c.network()));
         },
         bluetoothRule},
        {"bluetoothPower",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(c.network().getBluetoothPowerState());
         },
         answers::boolean},
        {"bluetoothDiscoverable",
         {},
         [](vardleCore& c, const ScriptValue::Array&) {
             return ScriptValue(c.network().getBluetoothDiscoverable());
         },
         answers::boolean},
        {"setBluetoothPower_",
         {Param::Boolean},
         [](vardleCore& c, const ScriptValue::Array& a) {
             // The answer is false when the switch is refused, for instance while a paired mouse
             // or keyboard is connected.
             return ScriptValue(c.network().setBluetoothPower(a[0].boolean()));
         },
         answers::boolean},
        {"setBluetoothDiscoverable_",
         {Param::Boolean},
         [](vardleCore& c, const ScriptValue::Array& a) {
             // A script sees the new flag only after another updateBluetooth.
             c.network().setBluetoothDiscoverable(a[0].boolean());
             return ScriptValue();
         },
         answers::nothing},
    };
    return ops;
}

}  // namespace vardle
