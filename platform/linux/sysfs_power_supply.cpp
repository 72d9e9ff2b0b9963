/*
 * Turns the text of power supply uevent files into battery, input device and external power
 * readings. A listing pass sets up each supply and settles what needs other files: a missing type
 * or scope, and the kind of an input device. A reading then rereads only the uevent files, after a
 * new listing when the hotplug watch reports a change. Both passes share one field list holding
 * views into the text last parsed, so that text must outlive their use.
 */
#include "platform/linux/sysfs_power_supply.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/linux/hotplug_watch.h"
#include "platform/linux/proc_text.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

namespace {

constexpr std::string_view kPrefix = "POWER_SUPPLY_";
// A uevent or capability file is a few hundred bytes.
constexpr size_t kSupplyFileLimit = 64 * 1024;

// The whole value must be a decimal number: "-5" is read, while "+5", "12 V" and a figure too
// large for 64 bits all give nullopt, the same as a missing key.
std::optional<int64_t> integer(const SupplyFields& u, std::string_view key) {
    auto s = u.find(key);
    if (!s) return std::nullopt;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), v);
    if (ec != std::errc() || end != s->data() + s->size()) return std::nullopt;
    return v;
}

std::string_view text(const SupplyFields& u, std::string_view key) {
    return u.find(key).value_or(std::string_view());
}

// Micro-units (µWh, µV, µW, µAh) to whole ones.
double micro(std::optional<int64_t> v) {
    // Zero stands for a missing value as well, so callers that must tell the two apart ask has()
    // first.
    return v ? static_cast<double>(*v) / 1e6 : 0;
}

// The name becomes one component of a path, so a separator or a dot name, which would lead out of
// the supplies folder, is refused.
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A folder that can't be opened gives an empty list. The directory is read in no fixed order, so
// the sort is what keeps the batteries in the same order from one listing to the next. It compares
// bytes: BAT10 comes before BAT2.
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

// The views point into the caller's text, which must stay alive and unchanged while the fields are
// used.
void SupplyFields::parse(std::string_view text) {
    fields_.clear();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, kPrefix.size()) != kPrefix) continue;
        line.remove_prefix(kPrefix.size());
        size_t eq = line.find('=');
        // Skips "=5", "NAME" and "NAME=", so a key that has() finds always has a value that isn't
        // empty. The split is at the first equals sign: "A=b=c" gives A the value "b=c".
        if (eq == 0 || eq == std::string_view::npos || eq + 1 == line.size()) continue;
        fields_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
}

std::optional<std::string_view> SupplyFields::find(std::string_view key) const {
    // From the end: a repeated key keeps its last value.
    for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
        if (it->first == key) return it->second;
    return std::nullopt;
}

std::map<std::string, std::string> parseSupplyUevent(std::string_view text) {
    SupplyFields fields;
    fields.parse(text);
    std::map<std::string, std::string> out;
    // Later entries overwrite earlier ones, which matches the last-value rule of find(). The
    // strings are copies, so the map may outlive the text.
    for (auto& [key, value] : fields.all()) out[std::string(key)] = std::string(value);
    return out;
}

std::optional<uint64_t> lowestCapabilityWord(std::string_view text) {
    auto lines = splitLines(text);
    if (lines.empty()) return std::nullopt;
    auto fields = splitFields(lines[0]);
    if (fields.empty()) return std::nullopt;
    std::string_view last = fields.back();
    uint64_t v = 0;
    // The word is read without a 0x prefix and must be hexadecimal to its end; one wider than 64
    // bits gives nullopt.
    auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), v, 16);
    if (ec != std::errc() || end != last.data() + last.size()) return std::nullopt;
    return v;
}

BatteryReading batteryFromUevent(const SupplyFields& u) {
    BatteryReading b;
    b.state = supplyStateFromName(text(u, "STATUS"));
    b.voltageV = micro(integer(u, "VOLTAGE_NOW"));
    // Charges in µAh become energies at the design voltage (or the present one).
    double volts =
        u.has("VOLTAGE_MIN_DESIGN") ? micro(integer(u, "VOLTAGE_MIN_DESIGN")) : b.voltageV;
    // Either energy key selects the energy figures for all three values, so energies and charges
    // are never mixed. Otherwise a CHARGE_NOW of 2000000 µAh at a design voltage of 11400000 µV
    // gives 2.0 * 11.4 = 22.8 Wh.
    if (u.has("ENERGY_FULL") || u.has("ENERGY_NOW")) {
        b.energyWh = micro(integer(u, "ENERGY_NOW"));
        b.energyFullWh = micro(integer(u, "ENERGY_FULL"));
        b.energyFullDesignWh = micro(integer(u, "ENERGY_FULL_DESIGN"));
    } else {
        b.energyWh = micro(integer(u, "CHARGE_NOW")) * volts;
        b.energyFullWh = micro(integer(u, "CHARGE_FULL")) * volts;
        b.energyFullDesignWh = micro(integer(u, "CHARGE_FULL_DESIGN")) * volts;
    }
    double rate = u.has("POWER_NOW") ? micro(integer(u, "POWER_NOW"))
                                     : micro(integer(u, "CURRENT_NOW")) * volts;
    // The sign is dropped because the state tells the direction: a CURRENT_NOW of -1500000 µA at
    // 11.4 V becomes 17.1 W.
    b.energyRateW = std::isfinite(rate) ? std::fabs(rate) : 0;
    auto capacity = integer(u, "CAPACITY");
    // The driver's own percentage wins when it lies within 0 to 100. Otherwise it comes from the
    // energies, 15 of 60 Wh giving 25; with no full energy to divide by, the field keeps its
    // default.
    if (capacity && *capacity >= 0 && *capacity <= 100) {
        b.percentage = static_cast<double>(*capacity);
    } else if (b.energyFullWh > 0) {
        b.percentage = std::clamp(b.energyWh / b.energyFullWh * 100, 0.0, 100.0);
    }
    // Negative figures are garbage; they read as missing.
    for (double* v : {&b.energyWh, &b.energyFullWh, &b.energyFullDesignWh, &b.voltageV})
        if (!std::isfinite(*v) || *v < 0) *v = 0;

    // Zero or a negative time counts as no estimate, which leaves room for the computed one below.
    auto seconds = [](std::optional<int64_t> v) { return v && *v > 0 ? *v : int64_t{0}; };
    b.timeToEmpty = seconds(integer(u, "TIME_TO_EMPTY_NOW"));
    b.timeToFull = seconds(integer(u, "TIME_TO_FULL_NOW"));
    // Without the driver's estimate, the energy left over the present rate.
    if (b.energyRateW > 0) {
        // 30 Wh at 15 W last 2 hours, or 7200 seconds. The bounds drop a full energy that is
        // missing or below the present one, and the huge times that a rate near zero would give.
        double hoursEmpty = b.energyWh / b.energyRateW;
        double hoursFull = (b.energyFullWh - b.energyWh) / b.energyRateW;
        if (b.state == SupplyState::Discharging && b.timeToEmpty == 0 && hoursEmpty > 0 &&
            hoursEmpty < 1000)
            b.timeToEmpty = static_cast<int64_t>(hoursEmpty * 3600);
        if (b.state == SupplyState::Charging && b.timeToFull == 0 && hoursFull > 0 &&
            hoursFull < 1000)
            b.timeToFull = static_cast<int64_t>(hoursFull * 3600);
    }
    // The range is checked before the value is narrowed to 32 bits.
    if (auto cycles = integer(u, "CYCLE_COUNT"); cycles && *cycles >= 0 && *cycles <= UINT32_MAX)
        b.cycleCount = static_cast<uint32_t>(*cycles);
    return b;
}

// A mouse is returned as soon as one input shows it, while a keyboard is only remembered until all
// inputs were looked at, so a device with both kinds counts as a mouse.
std::optional<InputKind> SysfsPowerSupply::inputKind(const std::string& supplyPath) {
    // A device's supply sits beside its input devices: pointer motion makes a mouse, key
    // repeat a keyboard.
    std::string inputs = supplyPath + "/device/input";
    bool keyboard = false;
    for (auto& name : folderNames(inputs)) {
        std::string caps = inputs + "/" + name + "/capabilities/";
        auto rel = PosixFiles::readLimited(caps + "rel", kSupplyFileLimit);
        auto relBits = rel ? lowestCapabilityWord(*rel) : std::nullopt;
        // Bits 0 and 1 are the X and Y axes; both are needed, so a device with only a wheel (bit
        // 8) is no mouse.
        if (relBits && (*relBits & 3) == 3) return InputKind::Mouse;
        auto ev = PosixFiles::readLimited(caps + "ev", kSupplyFileLimit);
        auto evBits = ev ? lowestCapabilityWord(*ev) : std::nullopt;
        // Bit 20 is key repeat: a bitmap of "120013" has it set.
        if (evBits && (*evBits & (uint64_t{1} << 20))) keyboard = true;
    }
    if (keyboard) return InputKind::Keyboard;
    return std::nullopt;
}

struct SysfsPowerSupply::Supply {
    explicit Supply(const std::string& path) : uevent(path + "/uevent", kSupplyFileLimit) {}
    RereadFile uevent;
    // From the supply's own files where its uevent lacks them (older kernels); read once.
    std::string type, scope;
    std::optional<InputKind> inputKind;  // decided once, for a device's battery
};

SysfsPowerSupply::SysfsPowerSupply(std::string sysRoot) : sys_(std::move(sysRoot)) {
    if (sys_ == "/sys")
        watch_ = std::make_unique<HotplugWatch>(std::vector<std::string>{"power_supply"});
}

// Defined here because the header only declares Supply and HotplugWatch, and unique_ptr needs the
// complete types to delete them.
SysfsPowerSupply::~SysfsPowerSupply() = default;

// Builds every supply anew, so the type, scope and kind of those that stayed are decided again
// too.
void SysfsPowerSupply::list() {
    supplies_.clear();
    for (auto& name : folderNames(folder())) {
        std::string path = folder() + "/" + name;
        auto s = std::make_unique<Supply>(path);
        // One that can't be read now is kept: it may answer at the next reading.
        auto uevent = s->uevent.read();
        SupplyFields& u = fields_;
        u.parse(uevent.value_or(std::string_view()));
        // An unreadable uevent was parsed as empty text, so its type and scope are then looked up
        // in their own files.
        if (!u.has("TYPE")) s->type = firstLine(path + "/type").value_or("");
        if (!u.has("SCOPE")) s->scope = firstLine(path + "/scope").value_or("");
        std::string scope = u.has("SCOPE") ? std::string(text(u, "SCOPE")) : s->scope;
        if (scope == "Device") s->inputKind = inputKind(path);
        supplies_.push_back(std::move(s));
    }
    // Set even when no supply was found, so that a machine without any doesn't search the folder
    // at every reading.
    listed_ = true;
}

PowerReading SysfsPowerSupply::read() {
    if (!listed_ || (watch_ && watch_->changed())) list();
    PowerReading r;
    bool anyLine = false, lineOnline = false, batteryFilling = false;
    for (auto& s : supplies_) {
        auto uevent = s->uevent.read();
        // Left out of this reading only; the supply stays listed.
        if (!uevent) continue;
        SupplyFields& u = fields_;
        u.parse(*uevent);
        std::string_view type = text(u, "TYPE");
        if (type.empty()) type = s->type;
        std::string_view scope = text(u, "SCOPE");
        if (scope.empty()) scope = s->scope;
        if (type == "Battery") {
            // A battery that doesn't state PRESENT counts as present; only an explicit 0, as for
            // an empty bay, skips it.
            if (integer(u, "PRESENT").value_or(1) == 0) continue;
            if (scope == "Device") {
                // A device battery whose kind wasn't recognised is dropped, and in either case the
                // device's battery stays out of the machine's own.
                if (s->inputKind) {
                    InputDeviceReading in;
                    in.kind = *s->inputKind;
                    auto capacity = integer(u, "CAPACITY");
                    if (capacity && *capacity >= 0 && *capacity <= 100)
                        in.percentage = static_cast<double>(*capacity);
                    r.inputs.push_back(in);
                }
                continue;
            }
            BatteryReading b = batteryFromUevent(u);
            batteryFilling |= b.state == SupplyState::Charging || b.state == SupplyState::Full ||
                              b.state == SupplyState::PendingCharge;
            r.batteries.push_back(b);
        } else if (scope != "Device" && !type.empty()) {
            anyLine = true;
            // One online supply is enough: a mains supply at 0 beside a USB supply at 1 means
            // external power.
            lineOnline |= integer(u, "ONLINE").value_or(0) == 1;
        }
    }
    // Without a mains or USB supply to ask, a battery that charges or is held full is on
    // external power.
    r.externalPower = anyLine ? lineOnline : batteryFilling;
    return r;
}

std::optional<uint32_t> SysfsPowerSupply::cycleCount(const std::string& supplyName) {
    if (!plainName(supplyName)) return std::nullopt;
    auto uevent =
        PosixFiles::readLimited(folder() + "/" + supplyName + "/uevent", kSupplyFileLimit);
    if (!uevent) return std::nullopt;
    // A list of its own leaves fields_ untouched, and the call needs no listing first.
    SupplyFields u;
    u.parse(*uevent);
    return batteryFromUevent(u).cycleCount;
}

}  // namespace vardle::linux_source
