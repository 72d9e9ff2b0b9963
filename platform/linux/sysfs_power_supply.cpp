/*
 * Turns the power_supply folder of a sysfs tree into one PowerReading: the machine's batteries,
 * the batteries of mice and keyboards, and whether external power is present. A reading lists the
 * folder when that is due, rereads the uevent text of each listed supply, and parses it only where
 * it differs from the text parsed last. A second pass over the supplies then builds the result
 * from what each one holds. Parsed fields are views into the uevent text, so that text has to stay
 * in place while they are used. Type, scope and input kind are settled at listing time and used by
 * each later parse.
 */
#include "platform/linux/sysfs_power_supply.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/linux/hotplug_watch.h"
#include "platform/linux/proc_text.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

namespace {

// Its length is how far forEachMember skips after matching the same prefix as a literal, so the
// two spellings must stay alike.
constexpr std::string_view kPrefix = "POWER_SUPPLY_";
// A uevent or capability file is a few hundred bytes.
constexpr size_t kSupplyFileLimit = 64 * 1024;

// The whole value has to be a decimal number: "-5" is read, while "12 mV", an empty text or a
// number past 64 bits gives nullopt, the same as a missing key.
std::optional<int64_t> integer(const SupplyFields& u, SupplyKey key) {
    auto s = u.find(key);
    if (!s) return std::nullopt;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), v);
    if (ec != std::errc() || end != s->data() + s->size()) return std::nullopt;
    return v;
}

std::string_view text(const SupplyFields& u, SupplyKey key) {
    return u.find(key).value_or(std::string_view());
}

// Whether the bytes at at are those of the literal, compared at a length known when compiled
// (so without a call).
template <size_t N>
bool startsWith(const char* at, const char* end, const char (&literal)[N]) {
    // N counts the literal's closing zero, hence N - 1. The length is tested first, so memcmp
    // stays within the line.
    return static_cast<size_t>(end - at) >= N - 1 && std::memcmp(at, literal, N - 1) == 0;
}

// Each POWER_SUPPLY_ member of a uevent text that has a key and a value, in order, without
// the prefix.
template <typename Member>
void forEachMember(std::string_view text, Member&& member) {
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', end - at));
        const char* lineEnd = newline ? newline : end;
        if (startsWith(at, lineEnd, "POWER_SUPPLY_")) {
            const char* key = at + kPrefix.size();
            const char* eq = key;
            while (eq < lineEnd && *eq != '=') ++eq;
            // The value needs at least one character: "POWER_SUPPLY_STATUS=" is passed over as if
            // the line were not there, and so is a line without "=". The search stops at the first
            // "=", so a later one belongs to the value.
            if (eq != key && eq < lineEnd - 1)
                member(std::string_view(key, static_cast<size_t>(eq - key)),
                       std::string_view(eq + 1, static_cast<size_t>(lineEnd - eq - 1)));
        }
        // A last line without a newline has been handled by now; there is nothing after it to step
        // to.
        if (!newline) break;
        at = newline + 1;
    }
}

// The key a reading uses by its name; Count for any other. Told apart by length first, so a
// line costs one or two comparisons.
SupplyKey supplyKey(std::string_view name) {
    using K = SupplyKey;
    const char* at = name.data();
    // Compares as many bytes as the candidate has and checks no length. Each name must therefore
    // stand under the case of its own length, or the comparison could run past the end of the key.
    auto is = [&](const auto& candidate) {
        return std::memcmp(at, candidate, sizeof candidate - 1) == 0;
    };
    switch (name.size()) {
        case 4:
            if (is("TYPE")) return K::Type;
            break;
        case 5:
            if (is("SCOPE")) return K::Scope;
            break;
        case 6:
            if (is("STATUS")) return K::Status;
            if (is("ONLINE")) return K::Online;
            break;
        case 7:
            if (is("PRESENT")) return K::Present;
            break;
        case 8:
            if (is("CAPACITY")) return K::Capacity;
            break;
        case 9:
            if (is("POWER_NOW")) return K::PowerNow;
            break;
        case 10:
            if (is("ENERGY_NOW")) return K::EnergyNow;
            if (is("CHARGE_NOW")) return K::ChargeNow;
            break;
        case 11:
            if (is("VOLTAGE_NOW")) return K::VoltageNow;
            if (is("ENERGY_FULL")) return K::EnergyFull;
            if (is("CHARGE_FULL")) return K::ChargeFull;
            if (is("CURRENT_NOW")) return K::CurrentNow;
            if (is("CYCLE_COUNT")) return K::CycleCount;
            break;
        case 16:
            if (is("TIME_TO_FULL_NOW")) return K::TimeToFullNow;
            break;
        case 17:
            if (is("TIME_TO_EMPTY_NOW")) return K::TimeToEmptyNow;
            break;
        case 18:
            if (is("ENERGY_FULL_DESIGN")) return K::EnergyFullDesign;
            if (is("CHARGE_FULL_DESIGN")) return K::ChargeFullDesign;
            if (is("VOLTAGE_MIN_DESIGN")) return K::VoltageMinDesign;
            break;
        default:
            break;
    }
    return K::Count;
}

// Micro-units (µWh, µV, µW, µAh) to whole ones.
double micro(std::optional<int64_t> v) {
    // A missing value becomes 0, so callers can't tell the two apart afterwards; 12500000 becomes
    // 12.5.
    return v ? static_cast<double>(*v) / 1e6 : 0;
}

// Accepts only a name that stays one entry of the folder once it is joined into a path.
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Sorted because a directory is read in no fixed order; this keeps the supplies, and so the
// batteries of a reading, in the same order from one listing to the next. A folder that can't be
// opened gives an empty list.
std::vector<std::string> folderNames(const std::string& path) {
    std::vector<std::string> names;
    if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
        g_dir_close(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> firstLine(const std::string& path) {
    auto t = PosixFiles::readLimited(path, kSupplyFileLimit);
    if (!t) return std::nullopt;
    auto lines = splitLines(*t);
    return lines.empty() ? std::string() : std::string(lines[0]);
}

}  // namespace

// All values are cleared first, so a key that the new text lacks does not keep a view into the old
// one. When a key comes twice, the later value stays.
void SupplyFields::parse(std::string_view text) {
    for (auto& v : values_) v = std::string_view();
    forEachMember(text, [&](std::string_view key, std::string_view value) {
        SupplyKey k = supplyKey(key);
        if (k != SupplyKey::Count) values_[static_cast<size_t>(k)] = value;
    });
}

// Unlike SupplyFields this keeps every key, known or not, and copies the texts, so the result may
// outlive its input.
std::map<std::string, std::string> parseSupplyUevent(std::string_view text) {
    std::map<std::string, std::string> out;
    forEachMember(text, [&](std::string_view key, std::string_view value) {
        out[std::string(key)] = std::string(value);
    });
    return out;
}

// The kernel prints a capability bitmap as hexadecimal words with the highest first, so the lowest
// bits are in the last word: "10000 120013" gives 0x120013.
std::optional<uint64_t> lowestCapabilityWord(std::string_view text) {
    auto lines = splitLines(text);
    if (lines.empty()) return std::nullopt;
    auto fields = splitFields(lines[0]);
    if (fields.empty()) return std::nullopt;
    std::string_view last = fields.back();
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), v, 16);
    if (ec != std::errc() || end != last.data() + last.size()) return std::nullopt;
    return v;
}

BatteryReading batteryFromUevent(const SupplyFields& u) {
    BatteryReading b;
    b.state = supplyStateFromName(text(u, SupplyKey::Status));
    b.voltageV = micro(integer(u, SupplyKey::VoltageNow));
    // Charges in µAh become energies at the design voltage (or the present one).
    double volts = u.has(SupplyKey::VoltageMinDesign)
                       ? micro(integer(u, SupplyKey::VoltageMinDesign))
                       : b.voltageV;
    // One energy figure, full or present, decides for all three; energies and charges are never
    // mixed within a battery.
    if (u.has(SupplyKey::EnergyFull) || u.has(SupplyKey::EnergyNow)) {
        b.energyWh = micro(integer(u, SupplyKey::EnergyNow));
        b.energyFullWh = micro(integer(u, SupplyKey::EnergyFull));
        b.energyFullDesignWh = micro(integer(u, SupplyKey::EnergyFullDesign));
    } else {
        // For example 4000000 µAh at a design voltage of 11.4 V is 4 Ah * 11.4 V = 45.6 Wh.
        b.energyWh = micro(integer(u, SupplyKey::ChargeNow)) * volts;
        b.energyFullWh = micro(integer(u, SupplyKey::ChargeFull)) * volts;
        b.energyFullDesignWh = micro(integer(u, SupplyKey::ChargeFullDesign)) * volts;
    }
    double rate = u.has(SupplyKey::PowerNow) ? micro(integer(u, SupplyKey::PowerNow))
                                             : micro(integer(u, SupplyKey::CurrentNow)) * volts;
    // The sign is dropped because some drivers report a discharge as a negative rate; the
    // direction is taken from the state instead.
    b.energyRateW = std::isfinite(rate) ? std::fabs(rate) : 0;
    auto capacity = integer(u, SupplyKey::Capacity);
    if (capacity && *capacity >= 0 && *capacity <= 100) {
        b.percentage = static_cast<double>(*capacity);
    } else if (b.energyFullWh > 0) {
        // Reached when the driver gives no capacity or one outside 0 to 100: 30 Wh of 40 Wh makes
        // 75. The clamp covers a present energy above the full one, or a negative one, which is
        // only zeroed further down.
        b.percentage = std::clamp(b.energyWh / b.energyFullWh * 100, 0.0, 100.0);
    }
    // Negative figures are garbage; they read as missing.
    for (double* v : {&b.energyWh, &b.energyFullWh, &b.energyFullDesignWh, &b.voltageV})
        if (!std::isfinite(*v) || *v < 0) *v = 0;

    // Zero and negative estimates both become 0, which stands for "no estimate" and lets the
    // calculation below fill it in.
    auto seconds = [](std::optional<int64_t> v) { return v && *v > 0 ? *v : int64_t{0}; };
    b.timeToEmpty = seconds(integer(u, SupplyKey::TimeToEmptyNow));
    b.timeToFull = seconds(integer(u, SupplyKey::TimeToFullNow));
    // Without the driver's estimate, the energy left over the present rate.
    if (b.energyRateW > 0) {
        double hoursEmpty = b.energyWh / b.energyRateW;
        // With 30 of 40 Wh at 10 W, empty is 3 hours away (10800 s) and full 1 hour (3600 s). An
        // unknown full energy is 0 here, which makes this zero or negative and so gives no
        // estimate. The 1000 hour limit drops the huge times that a rate close to zero would
        // produce.
        double hoursFull = (b.energyFullWh - b.energyWh) / b.energyRateW;
        if (b.state == SupplyState::Discharging && b.timeToEmpty == 0 && hoursEmpty > 0 &&
            hoursEmpty < 1000)
            b.timeToEmpty = static_cast<int64_t>(hoursEmpty * 3600);
        if (b.state == SupplyState::Charging && b.timeToFull == 0 && hoursFull > 0 &&
            hoursFull < 1000)
            b.timeToFull = static_cast<int64_t>(hoursFull * 3600);
    }
    // The range is checked before the value is narrowed to 32 bits; 4294967296 would otherwise
    // turn into 0 cycles.
    if (auto cycles = integer(u, SupplyKey::CycleCount);
        cycles && *cycles >= 0 && *cycles <= UINT32_MAX)
        b.cycleCount = static_cast<uint32_t>(*cycles);
    return b;
}

// One device can have several input folders. A mouse is answered at once, but a keyboard is only
// remembered until all folders are seen, so a device that is both counts as a mouse whatever the
// order.
std::optional<InputKind> SysfsPowerSupply::inputKind(const std::string& supplyPath) {
    // A device's supply sits beside its input devices: pointer motion makes a mouse, key
    // repeat a keyboard.
    std::string inputs = supplyPath + "/device/input";
    bool keyboard = false;
    for (auto& name : folderNames(inputs)) {
        std::string caps = inputs + "/" + name + "/capabilities/";
        auto rel = PosixFiles::readLimited(caps + "rel", kSupplyFileLimit);
        auto relBits = rel ? lowestCapabilityWord(*rel) : std::nullopt;
        // Bits 0 and 1 are the X and Y axes, and both must be set; a device with only a wheel does
        // not pass.
        if (relBits && (*relBits & 3) == 3) return InputKind::Mouse;
        auto ev = PosixFiles::readLimited(caps + "ev", kSupplyFileLimit);
        auto evBits = ev ? lowestCapabilityWord(*ev) : std::nullopt;
        // Bit 20 is key repeat: an ev word of 120013 has it, one of 1f does not.
        if (evBits && (*evBits & (uint64_t{1} << 20))) keyboard = true;
    }
    if (keyboard) return InputKind::Keyboard;
    return std::nullopt;
}

struct SysfsPowerSupply::Supply {
    Supply(const std::string& path, ReplacementWatch& watch)
        : uevent(path + "/uevent", kSupplyFileLimit, &watch) {}
    RereadFile uevent;
    // From the supply's own files where its uevent lacks them (older kernels); read once.
    std::string type, scope;
    std::optional<InputKind> inputKind;  // decided once, for a device's battery

    // What the supply said at its last reading, and the text it said it in: a text that
    // reads the same again (a supply's figures change every few seconds at most) is not
    // parsed again.
    enum class Kind { None, Battery, Input, Line } kind = Kind::None;
    // Tells a supply not parsed yet from one whose text is unchanged. Without it an empty uevent
    // would equal the empty text of a new supply and never be interpreted.
    bool interpreted = false;
    std::string said;
    BatteryReading battery;
    InputDeviceReading input;
    bool online = false;

    void interpret(std::string_view members);
};

// The kind is reset first, so each early return leaves the supply out of the reading. The battery,
// input and online members may still hold figures of an earlier parse and count only under the
// matching kind.
void SysfsPowerSupply::Supply::interpret(std::string_view members) {
    SupplyFields u;
    u.parse(members);
    std::string_view t = text(u, SupplyKey::Type);
    if (t.empty()) t = type;
    std::string_view sc = text(u, SupplyKey::Scope);
    if (sc.empty()) sc = scope;
    kind = Kind::None;
    if (t == "Battery") {
        // A battery that doesn't say whether it is present counts as present; only an explicit 0,
        // as for an empty bay, leaves it out.
        if (integer(u, SupplyKey::Present).value_or(1) == 0) return;
        if (sc == "Device") {
            // A device that is neither mouse nor keyboard is left out altogether, so that its
            // charge is not taken for the machine's own.
            if (!inputKind) return;
            kind = Kind::Input;
            input = InputDeviceReading{*inputKind, std::nullopt};
            auto capacity = integer(u, SupplyKey::Capacity);
            if (capacity && *capacity >= 0 && *capacity <= 100)
                input.percentage = static_cast<double>(*capacity);
            return;
        }
        kind = Kind::Battery;
        battery = batteryFromUevent(u);
    } else if (sc != "Device" && !t.empty()) {
        // Any other type that is named, such as Mains or USB, is a source of external power,
        // unless it belongs to a device. Without an ONLINE value it counts as not online.
        kind = Kind::Line;
        online = integer(u, SupplyKey::Online).value_or(0) == 1;
    }
}

SysfsPowerSupply::SysfsPowerSupply(std::string sysRoot) : sys_(std::move(sysRoot)) {
    // With any other root there is no watch, and read() then lists the folder just once.
    if (sys_ == "/sys")
        watch_ = std::make_unique<HotplugWatch>(std::vector<std::string>{"power_supply"});
}

// Defined here because destroying the supplies needs the complete Supply type, which only this
// file has.
SysfsPowerSupply::~SysfsPowerSupply() = default;

// Starts over with new Supply objects, so the remembered texts and parses go too and the next pass
// of read() interprets every supply afresh.
void SysfsPowerSupply::list() {
    supplies_.clear();
    for (auto& name : folderNames(folder())) {
        std::string path = folder() + "/" + name;
        auto s = std::make_unique<Supply>(path, replaced_);
        // One that can't be read now is kept: it may answer at the next reading.
        auto uevent = s->uevent.read();
        SupplyFields u;
        u.parse(uevent.value_or(std::string_view()));
        if (!u.has(SupplyKey::Type)) s->type = firstLine(path + "/type").value_or("");
        if (!u.has(SupplyKey::Scope)) s->scope = firstLine(path + "/scope").value_or("");
        std::string scope =
            u.has(SupplyKey::Scope) ? std::string(text(u, SupplyKey::Scope)) : s->scope;
        // Must be settled before interpret() runs, which leaves out a device's battery that has no
        // input kind.
        if (scope == "Device") s->inputKind = inputKind(path);
        supplies_.push_back(std::move(s));
    }
    // Set even when the folder is empty or missing, so that a machine without supplies does not
    // search it again at each reading.
    listed_ = true;
}

PowerReading SysfsPowerSupply::read() {
    // The watch is asked at the first reading too, so that its first answer (always "changed")
    // goes with the first listing instead of making a second one.
    bool changed = watch_ && watch_->changed();
    if (!listed_ || changed) list();
    // Done once for the whole reading, ahead of the uevent reads, since all supplies were given
    // this one watch.
    replaced_.check();
    size_t batteries = 0, inputs = 0;
    for (auto& s : supplies_) {
        auto uevent = s->uevent.read();
        if (!uevent) {
            s->kind = Supply::Kind::None;  // left out this time, parsed when it answers again
            // Without this, a supply that comes back with the same text would skip the parse and
            // keep the kind None.
            s->interpreted = false;
            continue;
        }
        if (!s->interpreted || *uevent != s->said) {
            s->said.assign(*uevent);
            s->interpret(s->said);
            s->interpreted = true;
        }
        // Adds 0 or 1; the counts only size the two lists before they are filled.
        batteries += s->kind == Supply::Kind::Battery;
        inputs += s->kind == Supply::Kind::Input;
    }
    PowerReading r;
    r.batteries.reserve(batteries);
    r.inputs.reserve(inputs);
    // Line supplies outrank the battery's state: with a charger listed but offline, a battery that
    // says it is charging does not make the power external. One online line among several is
    // enough.
    bool anyLine = false, lineOnline = false, batteryFilling = false;
    for (auto& s : supplies_) {
        switch (s->kind) {
            case Supply::Kind::Battery: {
                SupplyState state = s->battery.state;
                batteryFilling |= state == SupplyState::Charging || state == SupplyState::Full ||
                                  state == SupplyState::PendingCharge;
                r.batteries.push_back(s->battery);
                break;
            }
            case Supply::Kind::Input:
                r.inputs.push_back(s->input);
                break;
            case Supply::Kind::Line:
                anyLine = true;
                lineOnline |= s->online;
                break;
            case Supply::Kind::None:
                break;
        }
    }
    // Without a mains or USB supply to ask, a battery that charges or is held full is on
    // external power.
    r.externalPower = anyLine ? lineOnline : batteryFilling;
    return r;
}

// Reads the file anew instead of using the listed supplies, so it works before the first read()
// and changes nothing that read() remembers.
std::optional<uint32_t> SysfsPowerSupply::cycleCount(const std::string& supplyName) {
    if (!plainName(supplyName)) return std::nullopt;
    auto uevent =
        PosixFiles::readLimited(folder() + "/" + supplyName + "/uevent", kSupplyFileLimit);
    if (!uevent) return std::nullopt;
    SupplyFields u;
    u.parse(*uevent);
    return batteryFromUevent(u).cycleCount;
}

}  // namespace vardle::linux_source
