// The network sampler: the table of active interfaces with their byte counters and smoothed
// speeds, and the state of the wireless card and of the Bluetooth controller.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bluetooth.h"
#include "platform/clock.h"
#include "platform/interfaces.h"
#include "platform/sounds.h"
#include "platform/wireless_card.h"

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

// The wireless card as of the last reading.
struct AirPortInfo {
    uint16_t noise = 0;
    float signal = 0;             // 0 to 100
    std::array<char, 34> name{};  // the network's name, NUL-terminated, at most 33 bytes
    bool power = true;
    bool installed = false;
};

struct BluetoothInfo {
    int16_t state = 0;  // 0: no controller, 1: controller switched off, 2: switched on
    bool discoverable = false;
    uint8_t connectedCount = 0;
};

class vardNetwork {
  public:
    static constexpr int kInterfaces = 16;

    // card, bluetooth and sounds may be missing: no card, no controller, no alert sound.
    vardNetwork(NetworkInterfaces& source, Clock& clock, WirelessCard* card = nullptr,
                Bluetooth* controller = nullptr, Sounds* sounds = nullptr);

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

    // The wireless card. A card that could not be attached is tried again at each refresh,
    // so a service that was slow or not yet running when the sampler was made is found.
    void updateAirPort();
    bool getAirportInstalled() const { return airport.installed; }
    bool getAirportPower() const { return airport.power; }
    float getAirportSignalLevel() const { return airport.signal; }
    // The name's bytes up to the terminator.
    std::string getAirportNetworkName() const;
    // A fresh reading of the card's power; false without a card or a reading.
    bool getAirportPowerState();
    void setAirportPower(bool on);
    // The signal level of a card's two quality values.
    static float signalLevel(uint16_t quality1, uint16_t quality2);

    void updateBluetooth();
    bool getBluetoothInstalled() const { return bluetooth.state != 0; }
    bool getBluetoothPowerState() const { return bluetooth.state == 2; }
    bool getBluetoothDiscoverable() const { return bluetooth.discoverable; }
    uint8_t getBluetoothConnectedDevices() const { return bluetooth.connectedCount; }
    // False when the controller can't be switched, or when a connected mouse or keyboard
    // would be cut off (then with the alert sound).
    bool setBluetoothPower(bool on);
    void setBluetoothDiscoverable(bool on);

    std::array<InterfaceInfo, kInterfaces> interfaces{};
    int16_t interfacesCount = 0;
    bool isUpdatingNow = false;
    double lastUpdateTime = 0;
    bool firstLoad = true;
    AirPortInfo airport;
    BluetoothInfo bluetooth;

  private:
    // Takes one link record into entry interfacesCount.
    void enter(const LinkRecord& link, double now);
    void attachCard();
    void setName(std::string_view name);

    NetworkInterfaces& interfaces_;
    Clock& clock_;
    WirelessCard* card_;
    Bluetooth* bluetooth_;
    Sounds* sounds_;
};

}  // namespace vardle
