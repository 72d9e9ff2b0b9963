/*
 * Checks how a signal strength is split into two quality values and how a Bluetooth class of
 * device is read as mouse or keyboard.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/linux/bluez_bluetooth.h"
#include "platform/linux/networkmanager_card.h"

namespace vardle::linux_source {
namespace {

TEST(NetworkManagerCard, QualityValuesGiveTheStrengthBackToItsStep) {
    for (int strength = 0; strength <= 100; ++strength) {
        WirelessInfo w = qualityFromStrength(strength);
        double level = (w.quality1 + w.quality2) * 0.625;
        // One step is 0.625, as 160 steps make 100, so rounding to the nearest step is off by at
        // most half of one, 0.3125.
        EXPECT_LE(std::abs(level - strength), 0.3125) << strength;
        EXPECT_LE(w.quality1 - w.quality2, 1) << strength;
    }
    EXPECT_EQ(qualityFromStrength(-5).quality1 + qualityFromStrength(-5).quality2, 0);
    EXPECT_EQ(qualityFromStrength(255).quality1 + qualityFromStrength(255).quality2, 160);
}

TEST(BluezBluetooth, ClassOfDeviceNamesMiceAndKeyboards) {
    // Bits 0x80 and 0x40 count under major class 5 alone: 0x2580 is a mouse, while 0x0180 has 0x80
    // too but holds major class 1.
    struct Case {
        uint32_t cod;
        bool mouse, keyboard;
    } cases[] = {{0x2580, true, false},  {0x0540, false, true},
                 {0x05C0, true, true},   {0x5A020C, false, false},  // a phone
                 {0x0100, false, false},  // a computer with the pointing bit's neighbours
                 {0x0180, false, false}};
    for (auto& c : cases) {
        EXPECT_EQ(classIsMouse(c.cod), c.mouse) << std::hex << c.cod;
        EXPECT_EQ(classIsKeyboard(c.cod), c.keyboard) << std::hex << c.cod;
    }
}

}  // namespace
}  // namespace vardle::linux_source
