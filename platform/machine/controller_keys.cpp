/*
 * Plays the embedded controller from a table of keys in the machine's description. A caller opens
 * a connection, asks for a key's type and size, reads its bytes, then closes; each exchange stands
 * alone and looks the key up again. The only state kept here is the number of open connections,
 * and exchanges are refused while it is zero.
 */
#include "platform/machine/controller_keys.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/machine/hex_bytes.h"

namespace vardle {

namespace {

constexpr uint32_t kHandle = 0x5c01;

// Unpacks the key from its highest byte down: 0x464E756D becomes "FNum".
std::string keyName(uint32_t key) {
    std::string name;
    for (int i = 0; i < 4; ++i) name += static_cast<char>((key >> (24 - 8 * i)) & 0xFF);
    return name;
}

const char* impliedType(const std::string& key) {
    if (key == "FNum") return "ui8 ";
    if (key.size() == 4 && key[0] == 'F' && key.substr(2) == "Ac") return "fpe2";
    if (!key.empty() && key[0] == 'T') return "sp78";
    return "    ";
}

}  // namespace

uint32_t MachineControllerKeys::open() {
    const Json& c = m_.description()["controller"];
    if (!c.isObject() || !c["available"].asBool(true)) return 0;
    // Every connection gets the same handle, so this count alone tells whether one is still open.
    ++open_;
    m_.record("controller-connection", Json::Object{{"open", open_}});
    return kHandle;
}

void MachineControllerKeys::close(uint32_t connection) {
    if (connection != kHandle || open_ == 0) return;
    --open_;
    m_.record("controller-connection", Json::Object{{"open", open_}});
}

int32_t MachineControllerKeys::exchange(uint32_t connection, uint32_t method,
                                        const SMCExchange& input, SMCExchange& output) {
    if (connection != kHandle || open_ == 0) return kNotOpen;
    if (method != kExchangeMethod) return kBadMethod;
    if (input.command != kReadKeyInfo && input.command != kReadKeyData) return kBadCommand;
    std::string name = keyName(input.key);
    const Json* key = m_.description().at({"controller", "keys"}).find(name);
    if (!key || !(key->isString() || key->isObject())) return kKeyNotFound;
    const Json& fails = (*key)["fails"];
    std::vector<uint8_t> data =
        hexByteValues(key->isString() ? key->asString() : (*key)["data"].asString());
    // Cut to the reply's buffer, so the copy loop below can't write past it.
    if (data.size() > sizeof output.data) data.resize(sizeof output.data);
    // The refusals above leave output untouched; from here on even a failed read has cleared it
    // and set the key.
    output = SMCExchange{};
    output.key = input.key;
    if (input.command == kReadKeyInfo) {
        if (fails.asString() == "info") return kReadFailed;
        const Json& type = (*key)["type"];
        // The padding makes a short type at least four characters long, so "ui8" is packed as "ui8
        // ".
        std::string t = type.isString() ? type.asString() + "    " : impliedType(name);
        output.dataType = packKey(t.c_str());
        const Json& size = (*key)["size"];
        output.dataSize =
            size.isNumber()
                ? static_cast<uint32_t>(std::clamp<int64_t>(size.asInt(), 0, 0xFFFFFFFF))
                : static_cast<uint32_t>(data.size());
        return kSuccess;
    }
    if (fails.asString() == "data") return kReadFailed;
    for (size_t i = 0; i < data.size(); ++i) output.data[i] = data[i];
    return kSuccess;
}

}  // namespace vardle
