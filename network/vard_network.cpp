/*
 * Keeps a position-indexed table of active network interfaces, turning byte counters into smoothed
 * speeds, and holds the latest state of a wireless card and a Bluetooth controller. Each part has
 * its own refresh (updateNetwork, updateAirPort, updateBluetooth), and most getters only read what
 * the last refresh stored. A speed needs two refreshes that find the same interface at the same
 * position, because it comes from the difference between their counters. The table has no locking
 * of its own; isUpdatingNow only marks that a walk is under way.
 */
#include "network/vard_network.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace vardle {

namespace {

constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();

// Built from the stored length, so a length of 0 gives an empty name and marks a position without
// a known interface.
std::string_view storedName(const InterfaceInfo& e) {
    return std::string_view(e.interfaceName.data(), static_cast<size_t>(e.networkNameLen));
}

// New minus stored bytes over the time between: a counter that went backwards (the interface
// was reset, or its counters started again) gives 0, never the near-2^64 of the unsigned
// difference.
double speedSample(uint64_t now, uint64_t before, double elapsed) {
    if (now < before) return 0;
    return static_cast<double>(now - before) / elapsed;
}

// Newest first. The oldest value must be overwritten first, or the new sample would spread into
// all three places.
void shiftIn(std::array<double, 3>& speed, double sample) {
    speed[2] = speed[1];
    speed[1] = speed[0];
    speed[0] = sample;
}

}  // namespace

vardNetwork::vardNetwork(NetworkInterfaces& source, Clock& clock, WirelessCard* card,
                         Bluetooth* controller, Sounds* sounds)
    : interfaces_(source), clock_(clock), card_(card), bluetooth_(controller), sounds_(sounds) {
    clearArray();
    isUpdatingNow = false;
    firstLoad = true;
    interfacesCount = 0;
    lastUpdateTime = std::floor(clock_.now());
    bluetooth = BluetoothInfo{};
    airport.power = true;
    airport.signal = 0;
    setName("Unknown");
    attachCard();
}

void vardNetwork::clearArray() {
    interfaces.fill(InterfaceInfo{});
}

void vardNetwork::enter(const LinkRecord& link, double now) {
    InterfaceInfo& e = interfaces[static_cast<size_t>(interfacesCount)];
    // Counters and speeds belong to the position: when another interface now stands there,
    // its counters can't be compared with the stored ones, and its speeds start afresh.
    size_t length = std::min(link.name.size(), e.interfaceName.size() - 1);
    // Must run before the name is overwritten below. The new name is cut to the 31 bytes the table
    // can hold, as the stored one was; otherwise a longer name would look like a new interface at
    // every refresh.
    bool sameInterface =
        e.networkNameLen > 0 && storedName(e) == std::string_view(link.name).substr(0, length);
    e.interfaceName.fill('\0');
    std::memcpy(e.interfaceName.data(), link.name.data(), length);
    e.networkNameLen = static_cast<int16_t>(length);

    // Two refreshes within one millisecond give 0 here, and the speeds then stay as they are
    // instead of being divided by zero. firstLoad stays true until a walk completes, so entries
    // left by a failed first walk aren't measured against the constructor's time.
    double elapsed = now - lastUpdateTime;
    if (!sameInterface) {
        e.speedIn.fill(0);
        e.speedOut.fill(0);
    } else if (elapsed > 0 && !firstLoad) {
        shiftIn(e.speedIn, speedSample(link.bytesIn, e.bytesIn, elapsed));
        shiftIn(e.speedOut, speedSample(link.bytesOut, e.bytesOut, elapsed));
    }
    e.bytesIn = link.bytesIn;
    e.bytesOut = link.bytesOut;
    ++interfacesCount;
}

bool vardNetwork::updateNetwork() {
    auto records = interfaces_.linkRecords();
    if (!records) return false;
    const std::vector<LinkRecord>& list = *records;
    std::string loopback = interfaces_.loopbackName();

    isUpdatingNow = true;
    // Also the write position: enter fills this entry and then advances it, so accepted interfaces
    // stand without gaps.
    interfacesCount = 0;
    double now = inMilliseconds(clock_.now());
    if (!list.empty()) {
        if (list[0].kind != LinkRecord::Kind::Link) {
            isUpdatingNow = false;
            return false;
        }
        size_t i = 0;
        for (;;) {
            // Read again for each link. The last reading becomes lastUpdateTime, the start of the
            // interval for every entry at the next refresh.
            now = inMilliseconds(clock_.now());
            const LinkRecord& link = list[i];
            size_t next = i + 1;
            while (next < list.size() && list[next].kind == LinkRecord::Kind::Address) ++next;
            // A seventeenth interface finds no room and is left out.
            if (link.up && link.linkLevel && link.name != loopback && interfacesCount < kInterfaces)
                enter(link, now);
            if (next >= list.size()) break;
            if (list[next].kind != LinkRecord::Kind::Link) {
                isUpdatingNow = false;
                return false;
            }
            i = next;
        }
    }
    // A position not listed now takes no sample when an interface next stands there.
    for (size_t i = static_cast<size_t>(interfacesCount); i < interfaces.size(); ++i) {
        // Clearing the name is enough: with length 0 enter sees a different interface, resets the
        // speeds and replaces the old counters.
        interfaces[i].interfaceName.fill('\0');
        interfaces[i].networkNameLen = 0;
    }
    isUpdatingNow = false;
    firstLoad = false;
    lastUpdateTime = now;
    return true;
}

// The index must lie within the table's 16 positions. After a completed refresh, positions from
// interfacesCount on give an empty name.
std::string vardNetwork::getNetworkInterfaceName(int32_t index) const {
    return std::string(storedName(interfaces[static_cast<size_t>(index)]));
}

// Rounds down, so 2047 bytes give 1. The limit is reached near 2 TiB, where a plain cast would no
// longer fit.
int32_t vardNetwork::kibibytes(uint64_t bytes) {
    uint64_t k = bytes >> 10;
    return k > static_cast<uint64_t>(kLargest) ? kLargest : static_cast<int32_t>(k);
}

int32_t vardNetwork::getNetworkInterfaceUpTraffic(int32_t index) const {
    return kibibytes(interfaces[static_cast<size_t>(index)].bytesOut);
}

int32_t vardNetwork::getNetworkInterfaceDownTraffic(int32_t index) const {
    return kibibytes(interfaces[static_cast<size_t>(index)].bytesIn);
}

// Weighted mean with the latest sample counting 6 parts of 9: samples of 3000, 1500 and 600 give
// 21600 / 9 = 2400. A single burst of 450 after silence gives 300 and shows as 1025, while 449
// rounds to 299 and shows as 0.
int32_t vardNetwork::displaySpeed(const std::array<double, 3>& speed) {
    double v = std::round((6 * speed[0] + 2 * speed[1] + speed[2]) / 9);
    // Written as a negation so that NaN also gives 0. The upper limit is tested before the cast,
    // since converting a double beyond the integer's range is undefined.
    if (!(v >= 300)) return 0;
    if (v <= 1024) return 1025;
    if (v >= static_cast<double>(kLargest)) return kLargest;
    return static_cast<int32_t>(v);
}

int32_t vardNetwork::getNetworkInterfaceUpSpeed(int32_t index) const {
    return displaySpeed(interfaces[static_cast<size_t>(index)].speedOut);
}

int32_t vardNetwork::getNetworkInterfaceDownSpeed(int32_t index) const {
    return displaySpeed(interfaces[static_cast<size_t>(index)].speedIn);
}

// installed becomes true only with a non-null card_, which is why the other methods use card_
// after testing installed alone.
void vardNetwork::attachCard() {
    airport.installed =
        card_ && card_->available() == WirelessCard::Availability::Present && card_->attach();
}

// Zero-filling first and copying at most 33 bytes keeps the terminator in place and leaves nothing
// of a longer earlier name.
void vardNetwork::setName(std::string_view name) {
    airport.name.fill('\0');
    std::memcpy(airport.name.data(), name.data(), std::min(name.size(), airport.name.size() - 1));
}

// The mean of both values times 1.25, so 40 and 60 give 62.5, and 80 and 80 reach the full 100.
// Results close to either end snap to exactly 0 or 100.
float vardNetwork::signalLevel(uint16_t quality1, uint16_t quality2) {
    float x = static_cast<float>(quality1 + quality2) * 1.25f * 0.5f;
    if (x >= 99.8f) return 100;
    return x > 0.02f ? x : 0;
}

void vardNetwork::updateAirPort() {
    // Cleared before the early returns: without a card or a reading the signal shows 0, while
    // power and name keep their last values.
    airport.signal = 0;
    if (!airport.installed) attachCard();
    if (!airport.installed) return;
    auto info = card_->info();
    if (!info) return;
    if (info->power != 0) {
        airport.power = true;
        airport.signal = signalLevel(info->quality1, info->quality2);
        setName(std::string_view(info->networkName).substr(0, 33));
    } else {
        airport.power = false;
        airport.noise = 0;
        airport.signal = 0;
        setName("Unknown");
    }
    // A name starting with NUL would read back as empty, because getAirportNetworkName stops at
    // the first terminator.
    if (info->networkName.empty() || info->networkName[0] == '\0') setName("Unknown");
}

std::string vardNetwork::getAirportNetworkName() const {
    return std::string(airport.name.data());
}

// Asks the card directly and leaves airport.power unchanged; only updateAirPort refreshes that.
bool vardNetwork::getAirportPowerState() {
    if (!airport.installed) return false;
    auto info = card_->info();
    return info && info->power != 0;
}

void vardNetwork::setAirportPower(bool on) {
    if (airport.installed) card_->setPower(on);
}

void vardNetwork::updateBluetooth() {
    // Reset first so that a missing or switched-off controller reports no devices. discoverable
    // keeps its last value when there is no controller.
    bluetooth.connectedCount = 0;
    auto s = bluetooth_ ? bluetooth_->controller() : std::nullopt;
    if (!s) {
        bluetooth.state = 0;
        return;
    }
    bluetooth.discoverable = s->discoverable;
    if (!s->powered) {
        bluetooth.state = 1;
        return;
    }
    bluetooth.state = 2;
    // The limit keeps a count of 256 from wrapping to 0 in the 8-bit field.
    bluetooth.connectedCount = static_cast<uint8_t>(std::clamp(s->connectedPaired, 0, 255));
}

bool vardNetwork::setBluetoothPower(bool on) {
    if (!bluetooth_) return false;  // no controller to switch
    // Only a definite no stops the request; an unknown answer counts as switchable.
    if (!bluetooth_->supportsPowerOff().value_or(true)) return false;
    auto s = bluetooth_->controller();
    if (s && (s->mousePresent || s->keyboardPresent)) {
        if (sounds_) sounds_->beep();
        return false;
    }
    // The stored state doesn't change here; getBluetoothPowerState follows at the next
    // updateBluetooth.
    return bluetooth_->setPower(on);
}

void vardNetwork::setBluetoothDiscoverable(bool on) {
    if (bluetooth_) bluetooth_->setDiscoverable(on);
}

}  // namespace vardle
