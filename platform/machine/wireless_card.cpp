/*
 * Answers each wireless question from the "wireless" part of the machine's description. Nothing is
 * cached here, so info() shows a changed power as soon as setPower() has patched it in.
 */
#include "platform/machine/wireless_card.h"

#include <algorithm>

#include "platform/machine/hex_bytes.h"

namespace vardle {

namespace {

// Clamped before the cast, which would otherwise wrap: 70000 gives 65535 rather than 4464, and -5
// gives 0.
uint16_t word(const Json& j) {
    return static_cast<uint16_t>(std::clamp<int64_t>(j.asInt(0), 0, 65535));
}

}  // namespace

WirelessCard::Availability MachineWirelessCard::available() {
    const std::string& a = m_.description().at({"wireless", "available"}).asString();
    if (a == "present") return Availability::Present;
    if (a == "unknown") return Availability::Unknown;
    return Availability::Absent;
}

bool MachineWirelessCard::attach() {
    return m_.description().at({"wireless", "attach"}).asBool(true);
}

std::optional<WirelessInfo> MachineWirelessCard::info() {
    const Json& i = m_.description().at({"wireless", "info"});
    if (!i.isObject()) return std::nullopt;
    WirelessInfo w;
    w.quality1 = word(i["quality"].asArray().size() > 0 ? i["quality"].asArray()[0] : Json());
    w.quality2 = word(i["quality"].asArray().size() > 1 ? i["quality"].asArray()[1] : Json());
    w.power = word(i["power"]);
    w.networkName =
        i["nameHex"].isString() ? hexBytes(i["nameHex"].asString()) : i["name"].asString();
    return w;
}

bool MachineWirelessCard::setPower(bool on) {
    bool switchable = m_.description().at({"wireless", "switchable"}).asBool(true);
    // Recorded before the refusal below, so a failed switch also leaves its event, with "switched"
    // false.
    m_.record("wireless-power", Json::Object{{"on", on}, {"switched", switchable}});
    if (!switchable) return false;
    // The merge patch names "power" alone, so the described quality and name stay.
    m_.patch(Json(
        Json::Object{{"wireless", Json::Object{{"info", Json::Object{{"power", on ? 1 : 0}}}}}}));
    return true;
}

}  // namespace vardle
