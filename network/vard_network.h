// The network sampler: the table of active interfaces with their byte counters and smoothed
// speeds.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/interfaces.h"

namespace vardle {

// One active interface, at one position of the table.
struct InterfaceInfo {
    uint64_t bytesOut = 0;
    uint64_t bytesIn = 0;
    // Bytes per second: [0] from the latest refresh, [1] and [2] from the two before.
    std::array<double, 3> speedOut{};
    std::array<double, 3> speedIn{};
    std::array<char, 32> interfaceName{};
    int16_t networkNameLen = 0;
};

class vardNetwork {
  public:
    static constexpr int kInterfaces = 16;

    vardNetwork(NetworkInterfaces& source, Clock& clock);

    // Zeroes the whole interface table.
    void clearArray();
    // One sample of every active interface but the loopback, in the system's order. False
    // when the list can't be read (the table untouched) or holds a record that doesn't
    // belong where it stands (what was walked before it stays applied).
    bool updateNetwork();

    int32_t getNetworkInterfacesCount() const { return interfacesCount; }
    std::string getNetworkInterfaceName(int32_t index) const;
    // Kibibytes since the system's counter started; the largest 32-bit integer beyond it.
    int32_t getNetworkInterfaceUpTraffic(int32_t index) const;
    int32_t getNetworkInterfaceDownTraffic(int32_t index) const;
    // Smoothed bytes per second after the display rule: 0 below 300, 1025 up to 1024.
    int32_t getNetworkInterfaceUpSpeed(int32_t index) const;
    int32_t getNetworkInterfaceDownSpeed(int32_t index) const;

    // The display rule on a smoothed speed, speeds beyond 32 bits read as the largest.
    static int32_t displaySpeed(const std::array<double, 3>& speed);
    static int32_t kibibytes(uint64_t bytes);

    std::array<InterfaceInfo, kInterfaces> interfaces{};
    int16_t interfacesCount = 0;
    bool isUpdatingNow = false;
    double lastUpdateTime = 0;
    bool firstLoad = true;

  private:
    // Takes one link record into entry interfacesCount.
    void enter(const LinkRecord& link, double now);

    NetworkInterfaces& interfaces_;
    Clock& clock_;
};

}  // namespace vardle
