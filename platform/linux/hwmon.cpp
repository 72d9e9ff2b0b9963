/*
 * Lists the temperature and fan inputs under a sysfs root, reads them and sorts the values by what
 * they measure. HwmonFiles keeps one listing of chips and zones, a role for each chip and an open
 * file for each input; its reading methods walk these in the order listIfChanged laid down, so
 * position alone ties a file to its sensor. Inputs in the Slow role can be read apart: slowInputs
 * gives their paths with a listing number, SlowInputReader reads them, and readInPlace merges the
 * values back if the number still matches. sortTemperatures works on plain chips and zones,
 * whichever way they were read.
 */
#include "platform/linux/hwmon.h"

#include <glib.h>

#include <algorithm>
#include <map>

#include "platform/linux/hotplug_watch.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

namespace {

// Bounds the thermal zones as well, since numberedEntries lists both.
constexpr size_t kMaxChips = 256;
// Counted per chip and per kind: up to 64 temperatures and 64 fans.
constexpr size_t kMaxChannels = 64;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The numbered folders "<prefix>N" of a class folder, in number order.
std::vector<std::pair<int, std::string>> numberedEntries(const std::string& dir,
                                                         std::string_view prefix) {
    std::vector<std::pair<int, std::string>> out;
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    if (!d) return out;
    while (const char* name = g_dir_read_name(d)) {
        std::string_view n(name);
        // A name that is the bare prefix, with no number after it, is no entry.
        if (n.size() <= prefix.size() || n.substr(0, prefix.size()) != prefix) continue;
        auto number = parseSysfsInteger(n.substr(prefix.size()));
        // The upper bound also keeps the cast to int below from overflowing.
        if (!number || *number < 0 || *number > 1000000) continue;
        // Digits alone count, whatever other spellings of a number the parser takes.
        if (n.substr(prefix.size()).find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        out.emplace_back(static_cast<int>(*number), std::string(name));
    }
    g_dir_close(d);
    // Folders are read in no particular order. The pairs compare by number first, so hwmon2 comes
    // before hwmon10, which sorting by name would reverse.
    std::sort(out.begin(), out.end());
    // Cut after the sort, so that the entries kept are those with the lowest numbers.
    if (out.size() > kMaxChips) out.resize(kMaxChips);
    return out;
}

// "cpu" and "soc" match anywhere in the type, in either case ("CPU-therm", "soc_thermal");
// x86_pkg_temp contains neither and is compared whole.
bool isProcessorZone(const std::string& type) {
    std::string t = lower(type);
    return t.find("cpu") != std::string::npos || t.find("soc") != std::string::npos ||
           t == "x86_pkg_temp";
}

// The channel that gives the processor package's temperature.
const HwmonChannel* packageChannel(const HwmonChip& chip) {
    // Matches the start of a label, so "Package id" finds "Package id 0". A channel without a
    // value is passed over, which lets the next label or the fallback below take its place.
    auto labelled = [&](std::string_view prefix) -> const HwmonChannel* {
        for (auto& t : chip.temps)
            if (t.input && t.label.compare(0, prefix.size(), prefix) == 0) return &t;
        return nullptr;
    };
    const HwmonChannel* c = nullptr;
    if (chip.name == "coretemp") {
        c = labelled("Package id");
        if (!c) c = labelled("Physical id");
    } else {
        // Tctl reads 20 to 27 degrees high on some processors; Tdie is the die itself.
        c = labelled("Tdie");
        if (!c) c = labelled("Tctl");
    }
    if (c) return c;
    // No label fits: the lowest-numbered channel with a value stands in. The result points into
    // chip.temps and is valid as long as that vector is left alone; it is null when no channel has
    // a value.
    for (auto& t : chip.temps)
        if (t.input) return &t;
    return nullptr;
}

// Whether a chip is the hwmon face of a thermal zone ("acpitz", "cpu_thermal" for the zone
// type "cpu-thermal"), which the zone gives already.
bool mirrorsZone(std::string_view chipName, const std::vector<ThermalZone>& zones) {
    return std::any_of(zones.begin(), zones.end(), [&](const ThermalZone& z) {
        // The sizes are compared first because std::equal takes its length from the zone's type
        // alone and would read past a shorter chip name.
        return z.type.size() == chipName.size() &&
               std::equal(z.type.begin(), z.type.end(), chipName.begin(),
                          [](char t, char c) { return (t == '-' ? '_' : t) == c; });
    });
}

}  // namespace

// Splits a file name into kind, channel and attribute: "temp12_input" loses "temp", the digits end
// at index 2, giving channel 12, and what follows the underscore is "input". Names of other kinds,
// such as "in0_input", give nullopt.
std::optional<HwmonAttribute> parseHwmonAttribute(std::string_view name) {
    HwmonAttribute a;
    for (std::string_view kind : {"temp", "fan"}) {
        if (name.substr(0, kind.size()) == kind) {
            a.kind = kind;
            name.remove_prefix(kind.size());
            break;
        }
    }
    if (a.kind.empty()) return std::nullopt;
    size_t digits = name.find_first_not_of("0123456789");
    // An index of 0 means no number, npos means nothing after it. Three digits at most keep the
    // channel at 999 or below, so the sum in the next step can't overflow.
    if (digits == 0 || digits == std::string_view::npos || digits > 3) return std::nullopt;
    for (size_t i = 0; i < digits; ++i) a.channel = a.channel * 10 + (name[i] - '0');
    if (a.channel < 1 || name[digits] != '_') return std::nullopt;
    name.remove_prefix(digits + 1);
    if (name.empty() ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string_view::npos)
        return std::nullopt;
    a.attribute = name;
    return a;
}

// With readInputs false the channels get their labels and paths but no values, which is enough for
// a listing whose files are opened afterwards. Chips come out in number order, channels in channel
// order.
std::vector<HwmonChip> readHwmonChips(const std::string& sysRoot, bool readInputs) {
    std::vector<HwmonChip> chips;
    std::string base = sysRoot + "/class/hwmon";
    for (auto& [number, entry] : numberedEntries(base, "hwmon")) {
        std::string own = base + "/" + entry;
        HwmonChip chip;
        chip.number = number;
        std::optional<std::string> name = readSysfsText(own + "/name");
        chip.dir = own;
        // The name may lie in the device folder instead; the sensor files are then looked for
        // there too, hence chip.dir moves with it.
        if (!name) {
            name = readSysfsText(own + "/device/name");
            chip.dir = own + "/device";
        }
        if (!name || name->empty()) continue;
        chip.name = *name;
        auto type = readSysfsText(own + "/device/type");
        chip.battery = chip.name.compare(0, 3, "BAT") == 0 || (type && *type == "Battery");

        // Keyed by channel number, so the label and input files of one channel meet in one entry
        // whichever is read first, and the channels come out sorted.
        std::map<int, HwmonChannel> temps, fans;
        GDir* d = g_dir_open(chip.dir.c_str(), 0, nullptr);
        if (!d) continue;
        while (const char* file = g_dir_read_name(d)) {
            auto a = parseHwmonAttribute(file);
            if (!a || (a->attribute != "input" && a->attribute != "label")) continue;
            auto& channels = a->kind == "temp" ? temps : fans;
            // At the limit new channels are refused, but one already known still gets its second
            // file.
            if (channels.size() >= kMaxChannels && !channels.count(a->channel)) continue;
            HwmonChannel& c = channels[a->channel];
            c.channel = a->channel;
            std::string path = chip.dir + "/" + file;
            if (a->attribute == "label") {
                c.label = readSysfsText(path).value_or("");
            } else {
                // The path is kept even if the value can't be read now: the channel stays a sensor
                // and may give a value in a later round.
                c.inputPath = path;
                if (readInputs) c.input = readSysfsInteger(path);
            }
        }
        g_dir_close(d);
        // A channel is a sensor when it has an input file.
        for (auto& [n, c] : temps)
            if (!c.inputPath.empty()) chip.temps.push_back(c);
        for (auto& [n, c] : fans)
            if (!c.inputPath.empty()) chip.fans.push_back(c);
        // A chip without any sensor is listed all the same; listIfChanged allows for that.
        chips.push_back(std::move(chip));
    }
    return chips;
}

// Refreshes the values of chips already listed, without listing the folders again. Each result
// replaces the earlier one, so a failed read doesn't leave an old value standing.
void readInputs(HwmonChip& chip) {
    for (auto* channels : {&chip.temps, &chip.fans})
        for (auto& c : *channels) c.input = readSysfsInteger(c.inputPath);
}

// A zone without a readable type is left out, since it could not be sorted; one whose temperature
// can't be read stays, without a value.
std::vector<ThermalZone> readThermalZones(const std::string& sysRoot) {
    std::vector<ThermalZone> zones;
    std::string base = sysRoot + "/class/thermal";
    for (auto& [number, entry] : numberedEntries(base, "thermal_zone")) {
        ThermalZone z;
        z.number = number;
        auto type = readSysfsText(base + "/" + entry + "/type");
        if (!type) continue;
        z.type = *type;
        z.tempPath = base + "/" + entry + "/temp";
        z.temp = readSysfsInteger(z.tempPath);
        zones.push_back(std::move(z));
    }
    return zones;
}

// One kept-open file for each input of the chips and zones, in their order, read on one
// thread; on a fixture tree, with the watch that tells whether any was renamed over.
class KeptInputs {
  public:
    ReplacementWatch replaced;  // before the files, which it outlives
    std::vector<std::unique_ptr<RereadFile>> files;
    // The file is handed a pointer to this object's own watch, so a KeptInputs must not move once
    // files are added.
    void add(const std::string& path) {
        // A value file holds one number; the limit is the most a sysfs attribute gives.
        files.push_back(std::make_unique<RereadFile>(path, 4096, &replaced));
    }
    // Before each round of readings, on the thread that reads them.
    void startRound() { replaced.check(); }
    // The index is the position in which add() was called and must be below files.size(). An
    // unreadable file and text that is no integer both give nullopt.
    std::optional<int64_t> read(size_t i) {
        auto text = files[i]->read();
        if (!text) return std::nullopt;
        return parseSysfsInteger(*text);
    }
};

HwmonFiles::HwmonFiles(std::string sysRoot) : sys_(std::move(sysRoot)) {
    // Kernel events tell of the real devices, so another root gets no watch: it is listed once and
    // that listing is kept.
    if (sys_ == "/sys")
        watch_ = std::make_unique<HotplugWatch>(std::vector<std::string>{"hwmon", "thermal"});
}

// Defined here, where KeptInputs is a complete type, as destroying a unique_ptr to it requires.
HwmonFiles::~HwmonFiles() = default;

// Rebuilds chips, zones, files, roles and slow paths together, because they are matched by
// position; renewing one of them alone would give values to the wrong sensors.
void HwmonFiles::listIfChanged() {
    // The watch is asked at the first listing too, so that its first answer (always "changed")
    // goes with it instead of making a second one.
    bool changed = watch_ && watch_->changed();
    if (listed_ && !changed) return;
    chips_ = readHwmonChips(sys_, false);
    zones_ = readThermalZones(sys_);
    inputs_ = std::make_unique<KeptInputs>();
    roles_.clear();
    slow_.paths.clear();
    // Marks values read for the earlier listing as out of date, even where the number of slow
    // inputs is the same.
    ++slow_.listing;
    for (auto& chip : chips_) {
        bool hasInputs = !chip.temps.empty() || !chip.fans.empty();
        // NotRead covers the chips that sortTemperatures skips. For example, k10temp is InPlace,
        // nvme with a temperature is Slow, and acpitz beside a zone of that type is NotRead.
        Role role = chip.name == "applesmc" || mirrorsZone(chip.name, zones_) ? Role::NotRead
                    : isProcessorDriver(chip.name) || !hasInputs              ? Role::InPlace
                                                                              : Role::Slow;
        roles_.push_back(role);
        for (auto* channels : {&chip.temps, &chip.fans})
            for (auto& c : *channels) {
                // Inputs of NotRead chips are added too, so that a running count over all channels
                // is the file's index.
                inputs_->add(c.inputPath);
                if (role == Role::Slow) slow_.paths.push_back(c.inputPath);
            }
    }
    // The zones come last; readZones counts back from the end to find them.
    for (auto& z : zones_) inputs_->add(z.tempPath);
    listed_ = true;
}

// The reference is to a member that the next listing rewrites, so a caller that needs it for
// longer must copy it.
const HwmonFiles::SlowInputs& HwmonFiles::slowInputs() {
    listIfChanged();
    return slow_;
}

void HwmonFiles::readZones() {
    // With 10 files and 3 zones, the zones' files are 7, 8 and 9.
    size_t i = inputs_->files.size() - zones_.size();
    for (auto& z : zones_) z.temp = inputs_->read(i++);
}

HwmonFiles::Reading HwmonFiles::read(bool processorsOnly) {
    listIfChanged();
    inputs_->startRound();
    size_t i = 0;
    for (size_t n = 0; n < chips_.size(); ++n) {
        bool wanted = roles_[n] == Role::InPlace || (roles_[n] == Role::Slow && !processorsOnly);
        for (auto* channels : {&chips_[n].temps, &chips_[n].fans})
            for (auto& c : *channels) {
                // A channel not wanted this time is cleared, so that no value of an earlier round
                // passes for a new one.
                c.input = wanted ? inputs_->read(i) : std::nullopt;
                ++i;
            }
    }
    readZones();
    return {chips_, zones_};
}

// Reads the InPlace chips and the zones here and takes the Slow chips' values from slowValues,
// which must be in the order of slowInputs().paths.
HwmonFiles::Reading HwmonFiles::readInPlace(uint64_t listing,
                                            const std::vector<std::optional<int64_t>>& slowValues) {
    if (!listed_) listIfChanged();  // otherwise slowInputs() has just looked for a change
    inputs_->startRound();
    // Values of another listing, or too few or too many, are dropped whole: the slow channels then
    // have no value for this round.
    bool current = listing == slow_.listing && slowValues.size() == slow_.paths.size();
    size_t i = 0, slow = 0;
    for (size_t n = 0; n < chips_.size(); ++n)
        for (auto* channels : {&chips_[n].temps, &chips_[n].fans})
            for (auto& c : *channels) {
                switch (roles_[n]) {
                    case Role::InPlace:
                        c.input = inputs_->read(i);
                        break;
                    case Role::Slow:
                        c.input = current ? slowValues[slow] : std::nullopt;
                        // Counts Slow channels alone while i counts all. With one k10temp input
                        // followed by two nvme inputs, the nvme files are 1 and 2, their slow
                        // values 0 and 1.
                        ++slow;
                        break;
                    case Role::NotRead:
                        c.input = std::nullopt;
                        break;
                }
                ++i;
            }
    readZones();
    return {chips_, zones_};
}

SlowInputReader::SlowInputReader() = default;
SlowInputReader::~SlowInputReader() = default;

// Leaves one value for each path, in the order of the paths. The files stay open between calls and
// are opened anew when the listing number differs from the one they were opened for.
void SlowInputReader::read(const HwmonFiles::SlowInputs& inputs,
                           std::vector<std::optional<int64_t>>& values) {
    if (!files_ || listing_ != inputs.listing) {
        files_ = std::make_unique<KeptInputs>();
        for (auto& path : inputs.paths) files_->add(path);
        listing_ = inputs.listing;
    }
    files_->startRound();
    values.resize(files_->files.size());
    for (size_t i = 0; i < values.size(); ++i) values[i] = files_->read(i);
}

// These chips are read in place by HwmonFiles, and their package channel goes to the packages in
// sortTemperatures.
bool isProcessorDriver(std::string_view chipName) {
    return chipName == "coretemp" || chipName == "k10temp" || chipName == "zenpower";
}

MachineTemperatures sortTemperatures(const std::vector<HwmonChip>& chips,
                                     const std::vector<ThermalZone>& zones) {
    using Reading = MachineTemperatures::Reading;
    MachineTemperatures out;
    struct FanSeen {
        int64_t rpm;
        bool cpuLabel;
        MachineTemperatures::Source source;
    };
    std::vector<FanSeen> fans;
    // A chip is named by its driver, and by its number too where two share a driver (two
    // drives), so that no two readings carry the same names.
    for (auto& chip : chips) {
        // Tested here as well as in the roles, since chips may also come straight from
        // readHwmonChips with their values.
        if (chip.name == "applesmc" || mirrorsZone(chip.name, zones)) continue;
        // Two nvme chips numbered 2 and 5 become "nvme_2" and "nvme_5"; a single one stays "nvme".
        bool shared = std::count_if(chips.begin(), chips.end(),
                                    [&](const HwmonChip& c) { return c.name == chip.name; }) > 1;
        std::string chipName = shared ? chip.name + "_" + std::to_string(chip.number) : chip.name;
        auto source = [&](const char* kind, const HwmonChannel& ch) {
            return MachineTemperatures::Source{chipName, kind + std::to_string(ch.channel)};
        };
        if (isProcessorDriver(chip.name)) {
            const HwmonChannel* package = packageChannel(chip);
            if (package) {
                out.packages.push_back(*package->input);
                out.packageSources.push_back(source("temp", *package));
            }
            // The package channel is told apart by its address, as another channel may hold the
            // same value or label.
            for (auto& t : chip.temps)
                if (t.input && &t != package)
                    out.temperatures.push_back(
                        {Reading::ProcessorOther, *t.input, source("temp", t)});
        } else {
            bool drive = chip.name == "nvme" || chip.name == "drivetemp";
            bool first = true;
            for (auto& t : chip.temps) {
                if (!t.input) continue;
                // The first channel with a value stands for the drive or battery: if temp1 gives
                // none, temp2 takes its place. Later ones are DriveOther for a drive and Other for
                // a battery.
                Reading::Kind kind = drive          ? (first ? Reading::Drive : Reading::DriveOther)
                                     : chip.battery ? (first ? Reading::Battery : Reading::Other)
                                                    : Reading::Other;
                out.temperatures.push_back({kind, *t.input, source("temp", t)});
                first = false;
            }
        }
        for (auto& f : chip.fans)
            if (f.input)
                fans.push_back(
                    {*f.input, lower(f.label).find("cpu") != std::string::npos, source("fan", f)});
    }
    // The driver's package sensors, where there are any, are the better reading.
    bool fromDriver = !out.packages.empty();
    for (auto& z : zones) {
        if (!z.temp) continue;
        MachineTemperatures::Source source{"thermal_zone" + std::to_string(z.number), "temp"};
        if (isProcessorZone(z.type)) {
            // Settled before the loop, so without a driver several processor zones all become
            // packages. With one, such a zone is dropped, not moved to the other temperatures.
            if (!fromDriver) {
                out.packages.push_back(*z.temp);
                out.packageSources.push_back(source);
            }
        } else {
            out.temperatures.push_back({Reading::Other, *z.temp, source});
        }
    }
    // The main fan: the processor's fan when a label names it, otherwise the fastest.
    size_t main = fans.size();
    // An index equal to fans.size() means none is chosen yet, so the search ends at the first fan
    // with "cpu" in its label, whatever its speed.
    for (size_t i = 0; i < fans.size() && main == fans.size(); ++i)
        if (fans[i].cpuLabel) main = i;
    // Speeds of 900, 1400 and 1400 choose index 1: a tie keeps the earlier fan.
    if (main == fans.size())
        for (size_t i = 0; i < fans.size(); ++i)
            if (main == fans.size() || fans[i].rpm > fans[main].rpm) main = i;
    for (size_t i = 0; i < fans.size(); ++i)
        out.fans.push_back({fans[i].rpm, i == main, fans[i].source});
    return out;
}

}  // namespace vardle::linux_source
