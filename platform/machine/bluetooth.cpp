/*
 * Answers Bluetooth queries straight from the machine's JSON description, reading it anew on each
 * call, so a patch shows in the next answer. Both switches go through one helper, which records
 * the attempt and then patches the same description that the state query reads.
 */
#include "platform/machine/bluetooth.h"

namespace vardle {

std::optional<BluetoothState> MachineBluetooth::controller() {
    const Json& c = m_.description().at({"bluetooth", "controller"});
    if (!c.isObject()) return std::nullopt;
    BluetoothState s;
    s.powered = c["powered"].asBool(false);
    s.discoverable = c["discoverable"].asBool(false);
    for (const Json& d : c["devices"].asArray()) {
        bool connected = d["connected"].asBool(false);
        // A connected but unpaired mouse sets mousePresent without raising connectedPaired; a
        // paired but disconnected one does neither.
        if (connected && d["paired"].asBool(false)) ++s.connectedPaired;
        if (connected && d["kind"].asString() == "mouse") s.mousePresent = true;
        if (connected && d["kind"].asString() == "keyboard") s.keyboardPresent = true;
    }
    return s;
}

std::optional<bool> MachineBluetooth::supportsPowerOff() {
    const Json& v = m_.description().at({"bluetooth", "supportsPowerOff"});
    if (!v.isBool()) return std::nullopt;
    return v.asBool();
}

bool MachineBluetooth::set(const char* event, const char* key, bool on) {
    // Looked up before the patch, because merging the key in would create a controller where none
    // was described.
    bool present = m_.description().at({"bluetooth", "controller"}).isObject();
    m_.record(event, Json::Object{{"on", on}, {"switched", present}});
    if (!present) return false;
    m_.patch(
        Json(Json::Object{{"bluetooth", Json::Object{{"controller", Json::Object{{key, on}}}}}}));
    return true;
}

bool MachineBluetooth::setPower(bool on) {
    return set("bluetooth-power", "powered", on);
}

bool MachineBluetooth::setDiscoverable(bool on) {
    return set("bluetooth-discoverable", "discoverable", on);
}

}  // namespace vardle
