#include "platform/linux/applesmc_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/linux/hwmon.h"
#include "platform/linux/sysfs_values.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

namespace {

void putBigEndian16(uint8_t* data, int64_t v) {
    auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    data[0] = static_cast<uint8_t>(u >> 8);
    data[1] = static_cast<uint8_t>(u & 0xFF);
}

}  // namespace

// A key's value file, opened at its first reading and read again from offset 0 at each
// exchange: the page asks for the same keys at every refresh.
std::shared_ptr<RereadFile> ApplesmcController::kept(const std::string& path) {
    return std::make_shared<RereadFile>(path, 4096, &replaced_);
}

bool ApplesmcController::isKeyName(const std::string& label) {
    return label.size() == 4 &&
           std::all_of(label.begin(), label.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

uint32_t ApplesmcController::open() {
    if (connection_ != 0) return 0;  // one client at a time, as the process keeps one
    std::vector<HwmonChip> chips = readHwmonChips(sys_, false);
    auto chip = std::find_if(chips.begin(), chips.end(),
                             [](const HwmonChip& c) { return c.name == "applesmc"; });
    if (chip == chips.end()) return 0;
    keys_.clear();
    for (auto& t : chip->temps)
        if (isKeyName(t.label))
            keys_.emplace(packKey(t.label.c_str()), Key{Kind::Temperature, kept(t.inputPath)});
    // The fans are numbered from 1 in hwmon and from 0 in the controller's keys; only fans
    // the controller could name (F0Ac to F9Ac) are counted.
    fanCount_ = 0;
    for (auto& f : chip->fans) {
        if (f.channel < 1 || f.channel > 10) continue;
        char key[16];
        std::snprintf(key, sizeof key, "F%dAc", f.channel - 1);
        keys_.emplace(packKey(key), Key{Kind::Fan, kept(f.inputPath)});
        ++fanCount_;
    }
    keys_.emplace(packKey("FNum"), Key{Kind::FanCount, nullptr});
    connection_ = nextConnection_++;
    if (nextConnection_ == 0) nextConnection_ = 1;
    return connection_;
}

void ApplesmcController::close(uint32_t connection) {
    if (connection == connection_) connection_ = 0;
}

int32_t ApplesmcController::exchange(uint32_t connection, uint32_t method, const SMCExchange& input,
                                     SMCExchange& output) {
    if (connection == 0 || connection != connection_) return kNotOpen;
    if (method != kExchangeMethod) return kBadMethod;
    if (input.command != kReadKeyInfo && input.command != kReadKeyData) return kBadCommand;
    auto it = keys_.find(input.key);
    if (it == keys_.end()) return kKeyNotFound;
    Key& key = it->second;
    output = SMCExchange{};
    output.key = input.key;
    if (input.command == kReadKeyInfo) {
        output.dataSize = key.kind == Kind::FanCount ? 1 : 2;
        output.dataType = packKey(key.kind == Kind::FanCount ? "ui8 "
                                  : key.kind == Kind::Fan    ? "fpe2"
                                                             : "sp78");
        return kSuccess;
    }
    if (key.kind == Kind::FanCount) {
        output.data[0] = static_cast<uint8_t>(fanCount_);
        return kSuccess;
    }
    // A key read again starts the next round, which the watch is checked for first: so
    // between any two readings of a file there is a check.
    if (key.readInRound == round_) {
        replaced_.check();
        ++round_;
    }
    key.readInRound = round_;
    auto text = key.input->read();
    auto value = text ? parseSysfsInteger(*text) : std::nullopt;
    if (!value) return kReadFailed;
    if (key.kind == Kind::Fan) {
        // Revolutions per minute in 14.2 fixed point.
        putBigEndian16(output.data, std::clamp<int64_t>(*value, 0, 16383) * 4);
    } else {
        // Millidegrees as signed 8.8 fixed point.
        double fixed = std::round(static_cast<double>(*value) * 256.0 / 1000.0);
        putBigEndian16(output.data, static_cast<int64_t>(std::clamp(fixed, -32768.0, 32767.0)));
    }
    return kSuccess;
}

}  // namespace vardle::linux_source
