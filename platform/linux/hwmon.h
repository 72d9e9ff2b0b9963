// The kernel's hardware monitoring chips (/sys/class/hwmon) and thermal zones
// (/sys/class/thermal), read into plain records. The readers take whatever bytes a file held:
// truncated, oversized or garbage values are left out, never a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/sysfs_values.h"

namespace vardle::linux_source {

// An attribute file name such as "temp3_input": its kind ("temp", "fan"), channel number and
// attribute ("input", "label"). nullopt for other names or a channel outside 1 to 999.
struct HwmonAttribute {
    std::string kind;
    int channel = 0;
    std::string attribute;
};
std::optional<HwmonAttribute> parseHwmonAttribute(std::string_view fileName);

struct HwmonChannel {
    int channel = 0;
    std::string label;             // empty when the chip gives none
    std::optional<int64_t> input;  // millidegrees Celsius or revolutions per minute
    std::string inputPath;         // the file the input came from
};

struct HwmonChip {
    int number = 0;    // N of hwmonN
    std::string name;  // the driver's name for the chip ("coretemp", "nvme", "BAT0")
    std::string dir;   // the folder holding its attribute files
    bool battery = false;
    std::vector<HwmonChannel> temps;  // in channel order
    std::vector<HwmonChannel> fans;
};

struct ThermalZone {
    int number = 0;
    std::string type;             // "cpu-thermal", "acpitz", "x86_pkg_temp"
    std::optional<int64_t> temp;  // millidegrees Celsius
    std::string tempPath;         // the file the temperature came from
};

// The chips under sysRoot/class/hwmon in hwmon order. A chip's attributes are in its own
// folder, or (older drivers) in its device's folder. At most 256 chips and 64 channels of a
// kind per chip are read.
std::vector<HwmonChip> readHwmonChips(const std::string& sysRoot, bool readInputs = true);
std::vector<ThermalZone> readThermalZones(const std::string& sysRoot);
// Reads the inputs of a chip read without them.
void readInputs(HwmonChip& chip);

class HotplugWatch;
class KeptInputs;

// The chips and zones of a sysfs tree, listed once and again only when the kernel says a
// chip or zone came or went (or, where it can't say, at every reading); their input files are
// kept open and read again from offset 0. A reading costs one read a sensor and no folder
// listing. A fixture tree (any root other than /sys) is listed once; a file of it renamed over
// is opened again, which one check of a watch at each reading tells (see ReplacementWatch).
//
// A chip is read in place when its driver is a processor temperature driver's (its values
// come from the processor's own registers and can't hang); the controller's chip is read
// through the controller and a chip that mirrors a thermal zone through the zone, so neither
// is read here. Every other chip (a drive's, a Wi-Fi card's, an embedded controller's) can
// take seconds or hang: its inputs are the slow inputs, which a reader that may be held up
// reads on a thread of its own (SlowInputReader, below).
class HwmonFiles {
  public:
    explicit HwmonFiles(std::string sysRoot);
    ~HwmonFiles();
    HwmonFiles(const HwmonFiles&) = delete;
    HwmonFiles& operator=(const HwmonFiles&) = delete;
    struct Reading {
        const std::vector<HwmonChip>& chips;
        const std::vector<ThermalZone>& zones;
    };
    // The chips and zones with their inputs as they are now, every chip read in place.
    // processorsOnly: only the processor drivers' chips are read, the others' inputs are
    // left empty.
    Reading read(bool processorsOnly = false);

    // The slow inputs of one listing: their paths, in the order of the chips.
    struct SlowInputs {
        uint64_t listing = 0;  // changes whenever the chips are listed again
        std::vector<std::string> paths;
    };
    // Lists the chips and zones again if they changed; then the slow inputs (none when every
    // chip is read in place).
    const SlowInputs& slowInputs();
    // The processor chips and the zones read in place; the slow inputs' values taken from
    // slowValues (in the order of slowInputs().paths) when they were read for this listing,
    // otherwise left empty. Lists nothing again: slowInputs() looks for a change just before.
    Reading readInPlace(uint64_t listing, const std::vector<std::optional<int64_t>>& slowValues);

  private:
    void listIfChanged();
    void readZones();
    std::string sys_;
    std::unique_ptr<HotplugWatch> watch_;
    bool listed_ = false;
    std::vector<HwmonChip> chips_;
    std::vector<ThermalZone> zones_;
    enum class Role : uint8_t { InPlace, Slow, NotRead };
    std::vector<Role> roles_;  // one for each chip
    SlowInputs slow_;
    // Every chip's inputs, then the zones', with their watch: read on the caller's thread.
    std::unique_ptr<KeptInputs> inputs_;
};

// Reads slow inputs through kept-open files (and their watch) of its own, from whichever
// thread calls it (one at a time): the files follow the listing they are given and are
// opened again when it changes.
class SlowInputReader {
  public:
    SlowInputReader();
    ~SlowInputReader();
    SlowInputReader(const SlowInputReader&) = delete;
    SlowInputReader& operator=(const SlowInputReader&) = delete;
    void read(const HwmonFiles::SlowInputs& inputs, std::vector<std::optional<int64_t>>& values);

  private:
    uint64_t listing_ = 0;
    std::unique_ptr<KeptInputs> files_;
};

// What the machine's temperature sources say, sorted into what the sensors read.
struct MachineTemperatures {
    // Where a reading came from, as a scraper names it: the chip ("coretemp", "nvme_2" when
    // two chips share a driver, "thermal_zone0") and its channel ("temp1", "fan2").
    struct Source {
        std::string chip;
        std::string sensor;
    };
    // Processor packages in millidegrees, in package order: from the CPU-temperature driver
    // (coretemp, k10temp, zenpower), or without one from the processor's thermal zones.
    std::vector<int64_t> packages;
    std::vector<Source> packageSources;  // one for each package
    struct Reading {
        enum Kind { ProcessorOther, Drive, DriveOther, Battery, Other } kind;
        int64_t millidegrees;
        Source source;
    };
    std::vector<Reading> temperatures;  // every other temperature, in hwmon order
    struct Fan {
        int64_t rpm;
        bool main;  // the fan the sensors show
        Source source;
    };
    std::vector<Fan> fans;
};
// Gathers chips and zones: the controller's own chip ("applesmc") is left out (its keys are
// read through the controller), and so is a chip that mirrors a thermal zone.
MachineTemperatures sortTemperatures(const std::vector<HwmonChip>& chips,
                                     const std::vector<ThermalZone>& zones);

// Whether a chip's driver is a processor temperature driver.
bool isProcessorDriver(std::string_view chipName);

}  // namespace vardle::linux_source
