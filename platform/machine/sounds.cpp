/*
 * Looks sound names up in the machine description, and records plays and beeps as events.
 */
#include "platform/machine/sounds.h"

#include "platform/files.h"
#include "platform/machine/described_machine.h"

namespace vardle {

std::optional<std::string> MachineSounds::soundNamed(const std::string& name) {
    // Being listed isn't enough: a name that fails the plain file name test is never found.
    if (!isPlainFileName(name)) return std::nullopt;
    for (auto& n : m_.description().at({"sounds", "names"}).asArray())
        if (n.isString() && n.asString() == name) return name;
    return std::nullopt;
}

bool MachineSounds::play(const std::string& sound) {
    bool playing = m_.description().at({"sounds", "device"}).asBool(true);
    // The name isn't checked against the list here, and the attempt is recorded even without a
    // device.
    m_.record("sound", Json::Object{{"name", sound}, {"playing", playing}});
    return playing;
}

void MachineSounds::beep() {
    m_.record("beep", Json::Object{});
}

}  // namespace vardle
