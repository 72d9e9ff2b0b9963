/*
 * Runs the battery sampler against machines described in JSON and checks its readings, the panel
 * made from them and the operation that returns the panel. A typical test patches the description,
 * refreshes, then reads the getters or the sampler's public fields. Patches add to what earlier
 * ones left, and the sampler keeps its state between refreshes, so the order of steps within a
 * test matters. Where a case needs a fresh state, it builds its own machine and sampler.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "battery/battery_operations.h"
#include "battery/battery_panel.h"
#include "battery/vard_battery.h"
#include "core/vardle_core.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using namespace vardle::testing;

// A described machine and a battery sampler on it.
class BatteryTest : public ::testing::Test {
  protected:
    // The order of these members matters: the machine is built from the home's path, and the
    // sampler from the machine's services, whose clock its constructor reads.
    TempHome home;
    DescribedMachine machine{json(R"({"clock": {"now": 1000.25}})"), home.path()};
    vardBattery battery{*machine.platform().deviceRegistry, *machine.platform().powerSources,
                        *machine.platform().clock};

    // Merges into the description: classes the patch doesn't name stay as they were, and a class
    // set to null is then found to have no entries.
    void describe(std::string_view patch) { machine.patch(json(patch)); }
    // A smart battery with these properties and one battery power source.
    void smart(std::string_view properties, std::string_view sources = "null") {
        // The class's list is replaced whole, so each call leaves one smart battery, and
        // properties of an earlier one don't carry over.
        machine.patch(json(R"({"registry": {"AppleSmartBattery": [)" + std::string(properties) +
                           R"(]}, "power_sources": )" + std::string(sources) + "}"));
    }
};

// Reads as 80 percent charged and discharging. The two average times differ so that a test can
// tell which was taken: 120 minutes give 7200 seconds, 45 give 2700.
constexpr const char* kSmart4000 =
    R"({"CurrentCapacity": 4000, "MaxCapacity": 5000, "DesignCapacity": 5500,
        "CycleCount": 312, "Voltage": 12340, "FullyCharged": false,
        "ExternalConnected": false, "IsCharging": false, "AvgTimeToEmpty": 120,
        "AvgTimeToFull": 45})";

// A status of -1 means that no refresh has decided anything yet, unlike 0, which means no battery.
// The clock starts at 1000.25, so a last update time of 1000 shows that the constructor drops the
// fraction.
TEST_F(BatteryTest, StartsUnreadWithTheCreationTimeInWholeSeconds) {
    EXPECT_EQ(battery.getBatteryStatus(), -1);
    EXPECT_EQ(battery.lastUpdateTime, 1000.0);
    EXPECT_EQ(battery.getBatteryPercentage(), 0);
    EXPECT_EQ(battery.getBatteryTime(), 0);
}

TEST_F(BatteryTest, ReadsASmartBatteryWithTheSystemTime) {
    smart(kSmart4000,
          R"([{"Name": "InternalBattery-0", "Time to Empty": 150, "Time to Full Charge": 0}])");
    ASSERT_TRUE(battery.updateBattery());
    EXPECT_EQ(battery.getBatteryStatus(), 1);
    EXPECT_FLOAT_EQ(battery.getBatteryPercentage(), 80);
    EXPECT_FLOAT_EQ(battery.getLifeState(), 5000.0f * 100.0f / 5500.0f);
    // The battery's own average of 120 minutes is filled in first, then the system's 150 minutes,
    // 9000 seconds, replace it in all three slots, so their mean is that same time.
    EXPECT_EQ(battery.batteryTime, (std::array<double, 3>{9000, 9000, 9000}));
    EXPECT_EQ(battery.getBatteryTime(), 9000);
    EXPECT_EQ(battery.getBatteryCyclesCount(), 312u);
    EXPECT_FLOAT_EQ(battery.getBatteryVoltage(), 12.34f);
}

// The average is a fallback: systemTime() gives nothing while either of its times is -1, and
// batteryTime then keeps the average that updateBattery() filled in before asking.
TEST_F(BatteryTest, AverageTimesAreMinutesOfSixtySeconds) {
    struct Case {
        const char* sources;
        bool charging;
        double seconds;
    } cases[] = {
        // The system still working its time out: the battery's own average counts.
        {R"([{"Name": "InternalBattery-0", "Time to Empty": -1, "Time to Full Charge": 0}])", false,
         7200},
        {R"([{"Name": "InternalBattery-0", "Time to Empty": 0, "Time to Full Charge": -1}])", true,
         2700},
        {"null", false, 7200},
        {"\"refused\"", true, 2700},
        // A source without a description, and one of another name seen last, count as none
        // and as the last described.
        {R"([null, {"Name": "UPS", "Time to Empty": 30, "Time to Full Charge": 0}])", false, 1800},
    };
    for (auto& c : cases) {
        std::string props = kSmart4000;
        // 19 is the length of the text being replaced. The constant has to keep that text to the
        // space, or find() gives npos and replace() throws.
        if (c.charging)
            props.replace(props.find("\"IsCharging\": false"), 19, "\"IsCharging\": true");
        smart(props, c.sources);
        ASSERT_TRUE(battery.updateBattery()) << c.sources;
        EXPECT_EQ(battery.getBatteryStatus(), c.charging ? 2 : 1) << c.sources;
        EXPECT_EQ(battery.batteryTime, (std::array<double, 3>{c.seconds, c.seconds, c.seconds}))
            << c.sources;
    }
}

TEST_F(BatteryTest, FullOnExternalPowerTakesOnlyTheSystemTime) {
    smart(R"({"CurrentCapacity": 5000, "MaxCapacity": 5000, "DesignCapacity": 5000,
              "FullyCharged": true, "ExternalConnected": true, "AvgTimeToEmpty": 120})",
          R"([{"Name": "InternalBattery-0", "Time to Empty": -1, "Time to Full Charge": 0}])");
    // Set by hand because a full battery on external power skips the averages and the system has
    // no time yet, so these values must survive the refresh. Had the average of 120 minutes been
    // taken, the time would read 7200.
    battery.batteryTime = {60, 60, 60};
    ASSERT_TRUE(battery.updateBattery());
    EXPECT_EQ(battery.getBatteryStatus(), 3);
    EXPECT_EQ(battery.getBatteryTime(), 60);  // neither average is taken
    // Two zeros are an answer, unlike -1: systemTime() gives 0, which replaces all three slots.
    describe(R"({"power_sources": [{"Name": "InternalBattery-0", "Time to Empty": 0,
                                    "Time to Full Charge": 0}]})");
    ASSERT_TRUE(battery.updateBattery());
    EXPECT_EQ(battery.getBatteryTime(), 0);
    EXPECT_EQ(battery.getBatteryPercentage(), 100);
}

// The limits apply after the division, so a battery holding more than its stated capacity still
// reads 100: 6000 of 5000 is 120 percent, and 5000 against a design of 2000 is 250.
TEST_F(BatteryTest, ChargeAndHealthStayBetweenOneAndAHundred) {
    struct Case {
        const char* capacities;
        float charge, health;
    } cases[] = {
        {R"("CurrentCapacity": 19990, "MaxCapacity": 20000, "DesignCapacity": 20000)", 100, 100},
        {R"("CurrentCapacity": 3, "MaxCapacity": 1000, "DesignCapacity": 1000)", 1, 100},
        {R"("CurrentCapacity": 6000, "MaxCapacity": 5000, "DesignCapacity": 2000)", 100, 100},
        // A zero divisor: anything held reads full, nothing held reads empty.
        {R"("CurrentCapacity": 10, "MaxCapacity": 0, "DesignCapacity": 0)", 100, 1},
        {R"("CurrentCapacity": 0, "MaxCapacity": 0, "DesignCapacity": 5000)", 1, 1},
        {R"("CurrentCapacity": 2500, "MaxCapacity": 5000, "DesignCapacity": 0)", 50, 100},
        {R"("MaxCapacity": 5000)", 1, 100},
    };
    for (auto& c : cases) {
        // A capacity left out reads as 0. The last case thus has a charge of 0 in 5000, raised to
        // 1, and a health of 5000 against 0, which reads 100.
        smart("{" + std::string(c.capacities) + "}");
        ASSERT_TRUE(battery.updateBattery()) << c.capacities;
        EXPECT_FLOAT_EQ(battery.getBatteryPercentage(), c.charge) << c.capacities;
        EXPECT_FLOAT_EQ(battery.getLifeState(), c.health) << c.capacities;
        EXPECT_TRUE(std::isfinite(battery.getBatteryPercentage()));
    }
}

TEST_F(BatteryTest, ChargeDividesFirstAndHealthMultipliesFirstInThirtyTwoBitFloats) {
    // 150 / 1000 x 100 and 150 x 100 / 1000 differ in a float's last bit, which the page sees.
    smart(R"({"CurrentCapacity": 150, "MaxCapacity": 1000, "DesignCapacity": 1000})");
    ASSERT_TRUE(battery.updateBattery());
    // Compared exactly as doubles, since EXPECT_FLOAT_EQ accepts values a few units apart in the
    // last place and would pass with either order of the arithmetic.
    EXPECT_EQ(static_cast<double>(battery.getBatteryPercentage()), 15.000000953674316);
    smart(R"({"CurrentCapacity": 1000, "MaxCapacity": 150, "DesignCapacity": 1000})");
    ASSERT_TRUE(battery.updateBattery());
    EXPECT_EQ(static_cast<double>(battery.getLifeState()), 15.0);
    // Setting the smart battery to null lets the refresh go on to the older kind, whose charge
    // must divide first as well.
    describe(R"({"registry": {"AppleSmartBattery": null, "IOPMUPowerSource": [{"IOBatteryInfo":
        [{"Current": 150, "Capacity": 1000, "AbsoluteMaxCapacity": 1000, "Flags": 4}]}]}})");
    ASSERT_TRUE(battery.updateBattery());
    EXPECT_EQ(static_cast<double>(battery.getBatteryPercentage()), 15.000000953674316);
}

// The values sit just past the two thresholds: 99.95 is above 99.9 and becomes 100, and 0.3 is
// below 0.5 and becomes 1.
TEST_F(BatteryTest, ChargeOfNinetyNineNinetyFiveReadsFullAndPointThreeReadsOne) {
    smart(R"({"CurrentCapacity": 9995, "MaxCapacity": 10000, "DesignCapacity": 10000})");
    ASSERT_TRUE(battery.updateBattery());
    EXPECT_EQ(battery.getBatteryPercentage(), 100);
    smart(R"({"CurrentCapacity": 3, "MaxCapacity": 1000, "DesignCapacity": 1000})");
    ASSERT_TRUE(battery.updateBattery());
    EXPECT_EQ(battery.getBatteryPercentage(), 1);
}

// The flags of all entries are combined with OR, then tested for installed (4), charging (2) and
// external power (1) in that order. So 6 and 1 make 7, which reads charging although the external
// bit is set, and 0 and 0, without the installed bit, read external power.
TEST_F(BatteryTest, OlderBatteryStatusComesFromTheCombinedFlags) {
    struct Case {
        const char* flags;
        int32_t status;
    } cases[] = {{"4, 2", 2}, {"4, 1", 3}, {"4, 0", 1}, {"0, 0", 3}, {"6, 1", 2}};
    for (auto& c : cases) {
        std::string f = c.flags;
        // The second number starts two characters after the comma, so a case needs exactly one
        // space there.
        std::string a = f.substr(0, f.find(',')), b = f.substr(f.find(',') + 2);
        // Capacities are summed before dividing: the charge is 400 of 800, and the health 800 of
        // 800, where the entries alone would give 50 and 150. The cycles are averaged over the
        // entries: 400 / 2 is 200.
        describe(R"({"registry": {"IOPMUPowerSource": [{"IOBatteryInfo": [
            {"Current": 100, "Capacity": 200, "AbsoluteMaxCapacity": 400, "Flags": )" +
                 a + R"(, "Cycle Count": 100, "Voltage": 11000},
            {"Current": 300, "Capacity": 600, "AbsoluteMaxCapacity": 400, "Flags": )" +
                 b + R"(, "Cycle Count": 300, "Voltage": 12500}]}]}})");
        ASSERT_TRUE(battery.updateBattery()) << c.flags;
        EXPECT_EQ(battery.getBatteryStatus(), c.status) << c.flags;
        EXPECT_FLOAT_EQ(battery.getBatteryPercentage(), 50) << c.flags;
        EXPECT_FLOAT_EQ(battery.getLifeState(), 100) << c.flags;
        EXPECT_EQ(battery.getBatteryCyclesCount(), 200u) << c.flags;
        EXPECT_FLOAT_EQ(battery.getBatteryVoltage(), 12.5f) << c.flags;  // the last entry's
    }
}

TEST_F(BatteryTest, OlderBatteryOfTheRootDomainAndItsLegacyRecord) {
    // The legacy record is a single dictionary, which updateBattery() wraps in a list of one so
    // that both forms share the same sums: 30 of 60 is 50 and 60 of 80 is 75. The root domain is
    // asked after the two battery classes have turned up nothing.
    describe(R"({"registry": {"IOPMrootDomain": [{"LegacyBatteryInfo":
        {"Current": 30, "Capacity": 60, "AbsoluteMaxCapacity": 80, "Flags": 4,
         "Cycle Count": 7, "Voltage": 10900}}]}})");
    ASSERT_TRUE(battery.updateBattery());
    EXPECT_EQ(battery.getBatteryStatus(), 1);
    EXPECT_FLOAT_EQ(battery.getBatteryPercentage(), 50);
    EXPECT_FLOAT_EQ(battery.getLifeState(), 75);
    EXPECT_EQ(battery.getBatteryCyclesCount(), 7u);
}

TEST_F(BatteryTest, EstimatesTheOlderBatteryTimeFromTheChargeRate) {
    // With a capacity of 1000, a current of 795 reads 79.5 percent. Flags of 4 mean running on the
    // battery, so the charge left to use is the percentage itself.
    auto charge = [&](int current) {
        describe(R"({"registry": {"IOPMUPowerSource": [{"IOBatteryInfo": [{"Current": )" +
                 std::to_string(current) +
                 R"(, "Capacity": 1000, "AbsoluteMaxCapacity": 1000, "Flags": 4}]}]}})");
    };
    // The first estimate measures from the creation time and a charge of 0, the time taken
    // to the millisecond (100.2504 reads 100.25).
    charge(800);
    machine.advance(100.0004);
    ASSERT_TRUE(battery.updateBattery());
    // Both the charge left and the change since 0 are 80, so the estimate equals the elapsed
    // 100.25 seconds.
    EXPECT_DOUBLE_EQ(battery.batteryTime[2], 80.0 * (1100.25 - 1000.0) / 80.0);
    EXPECT_EQ(battery.lastUpdateTime, 1100.25);
    // A new estimate enters the last slot and the older ones move down, so after the first one the
    // other two are still 0, and getBatteryTime() leaves them out of its mean.
    EXPECT_EQ(battery.batteryTime[1], 0);
    // 80 to 79.5 over 600 seconds: 79.5 × 600 / 0.5.
    charge(795);
    machine.advance(600);
    ASSERT_TRUE(battery.updateBattery());
    // The tolerance is there because 0.795 has no exact float, and dividing by a change of only
    // half a point magnifies that error.
    EXPECT_NEAR(battery.batteryTime[2], 95400, 1);
    EXPECT_NEAR(battery.batteryTime[1], 100.25, 1e-3);
    double lastTime = battery.lastUpdateTime;
    // A change of 0.1 points makes no estimate.
    charge(794);
    machine.advance(60);
    ASSERT_TRUE(battery.updateBattery());
    // A change under 0.15 points moves neither the recorded charge nor its time. Slow changes
    // therefore add up over several refreshes, and the whole time they took counts in the next
    // estimate.
    EXPECT_FLOAT_EQ(battery.lastPercentage, 79.5f);
    EXPECT_EQ(battery.lastUpdateTime, lastTime);
    EXPECT_NEAR(battery.batteryTime[2], 95400, 1);
    // The first slot is still 0 and doesn't count, so the sum is divided by 2 and not 3, giving
    // about 47750 seconds.
    EXPECT_EQ(battery.getBatteryTime(),
              static_cast<int32_t>((100.25 + battery.batteryTime[2]) / 2));
    // A time from the system stops the estimate.
    charge(700);
    describe(R"({"power_sources": [{"Name": "InternalBattery-0", "Time to Empty": 90,
                                    "Time to Full Charge": 0}]})");
    ASSERT_TRUE(battery.updateBattery());
    EXPECT_EQ(battery.getBatteryTime(), 5400);
    // A charge of 70 is 9.5 points from the recorded 79.5, enough for an estimate, so the
    // unchanged time shows that none was made.
    EXPECT_EQ(battery.lastUpdateTime, lastTime);
}

TEST_F(BatteryTest, AnEstimateTooLongForThirtyTwoBitsReadsTheLargestTime) {
    // The mean of the two filled slots is 2e12, which must be clamped before the cast, since
    // converting a double outside the integer's range is undefined.
    battery.batteryTime = {0, 1e12, 3e12};
    EXPECT_EQ(battery.getBatteryTime(), INT32_MAX);
    battery.batteryTime = {0, 0, 0};
    EXPECT_EQ(battery.getBatteryTime(), 0);
    // The mean is 1.5, and the cast drops the fraction.
    battery.batteryTime = {1, 0, 2};
    EXPECT_EQ(battery.getBatteryTime(), 1);
}

TEST_F(BatteryTest, NoBatteryIsDecidedOnceAndForGood) {
    // Four ways to have no battery: no service at all, a service without properties, an empty
    // battery list, and a root domain with neither kind of battery record.
    const char* absent[] = {
        R"({"registry": {}})",
        R"({"registry": {"AppleSmartBattery": [null]}})",
        R"({"registry": {"IOPMUPowerSource": [{"IOBatteryInfo": []}]}})",
        R"({"registry": {"IOPMrootDomain": [{"Other": 1}]}})",
    };
    for (const char* doc : absent) {
        // Each document gets its own sampler, because the first decision that there is no battery
        // holds for every later refresh.
        DescribedMachine m(json(doc), home.path());
        vardBattery b(*m.platform().deviceRegistry, *m.platform().powerSources,
                      *m.platform().clock);
        EXPECT_FALSE(b.updateBattery()) << doc;
        EXPECT_EQ(b.getBatteryStatus(), 0) << doc;
        // A complete smart battery and a mouse turn up after the decision. The refresh reads input
        // devices before it checks the status, so the mouse shows while the battery stays unread.
        m.patch(json(std::string("{\"registry\": {\"AppleSmartBattery\": [") + kSmart4000 +
                     "], \"IOAppleBluetoothHIDDriver\": [{\"ClassOfDevice\": 9600, "
                     "\"BatteryPercent\": 40}]}}"));
        EXPECT_FALSE(b.updateBattery()) << doc;
        EXPECT_EQ(b.getBatteryStatus(), 0) << doc;
        // The lower limit of 1 applies to a successful refresh alone, so the charge keeps its
        // starting 0.
        EXPECT_EQ(b.getBatteryPercentage(), 0) << doc;
        EXPECT_EQ(b.getMouseCharge(), 40) << doc;  // the devices are still read
    }
}

TEST_F(BatteryTest, ARegistryThatCantAnswerIsAskedAgain) {
    // A refused lookup fails, whereas null finds nothing. The refresh returns before it touches
    // the status, which stays at -1 and leaves the next refresh free to look again.
    describe(R"({"registry": {"AppleSmartBattery": "refused"}})");
    EXPECT_FALSE(battery.updateBattery());
    EXPECT_EQ(battery.getBatteryStatus(), -1);
    smart(kSmart4000);
    ASSERT_TRUE(battery.updateBattery());
    describe(R"({"registry": {"AppleSmartBattery": "refused"}})");
    EXPECT_FALSE(battery.updateBattery());
    // A failed refresh after a good one keeps the last status and charge.
    EXPECT_EQ(battery.getBatteryStatus(), 1);
    EXPECT_FLOAT_EQ(battery.getBatteryPercentage(), 80);
    // Refused behind a smart battery that is absent: the older kinds can't be ruled out.
    describe(R"({"registry": {"AppleSmartBattery": null, "IOPMUPowerSource": "refused"}})");
    EXPECT_FALSE(battery.updateBattery());
    EXPECT_EQ(battery.getBatteryStatus(), 1);
}

// Input devices.

TEST_F(BatteryTest, InputChargesFromBluetoothAndCordlessDevices) {
    // The expected charges follow from a few rules. A cordless level counts 10 percent a step for
    // subproducts 73 and 89 and 20 for others: 7 gives 70 and 3 gives 60. A level of 0 falls back
    // to mileage against condition: 500 x 100 / 2000 is 25. A failed lookup reads -1, which isn't
    // positive, so a cordless device can still replace it, as the keyboard at 80 does.
    struct Case {
        const char* registry;
        float mouse, keyboard;
    } cases[] = {
        {R"({"IOAppleBluetoothHIDDriver": [{"ClassOfDevice": 9536, "BatteryPercent": 70}],
             "AppleBluetoothHIDMouse": [{"ClassOfDevice": 9600, "BatteryPercent": 45}],
             "com_Logitech_HIPointing": [{"fSubproductID": 89,
                 "parent": {"fIsCordless": true, "fCordlessStatus": {"battery level": 7}}}]})",
         45, 70},
        // A charge of 0 lets a cordless mouse set it.
        {R"({"AppleBluetoothHIDMouse": [{"ClassOfDevice": 9600, "BatteryPercent": 0}],
             "com_Logitech_HIPointing": [{"fSubproductID": 89,
                 "parent": {"fIsCordless": true, "fCordlessStatus": {"battery level": 7}}}]})",
         70, 0},
        {R"({"com_Logitech_HIPointing": [{"fSubproductID": 5,
                 "parent": {"fIsCordless": true, "fCordlessStatus": {"battery level": 3}}}]})",
         60, 0},
        {R"({"com_Logitech_HIKeyboard": [{"fSubproductID": 5,
                 "parent": {"fIsCordless": true, "fCordlessStatus": {"battery level": 0,
                     "battery condition": 2000, "battery mileage": 500}}}]})",
         0, 25},
        // Without a charge property a Bluetooth device reads 5; other classes are ignored;
        // a later device of one class overwrites an earlier one.
        {R"({"IOAppleBluetoothHIDDriver": [{"ClassOfDevice": 9600}, {"ClassOfDevice": 1344,
                 "BatteryPercent": 80}, {"BatteryPercent": 80},
                 {"ClassOfDevice": 9536, "BatteryPercent": 10},
                 {"ClassOfDevice": 9536, "BatteryPercent": 20}]})",
         5, 20},
        // Cordless entries that are not cordless, or without a status, count for nothing;
        // the first positive one wins.
        {R"({"com_Logitech_HIPointing": [{"fSubproductID": 5, "parent": {"fIsCordless": false,
                 "fCordlessStatus": {"battery level": 3}}}, {"fSubproductID": 5,
                 "parent": {"fIsCordless": true}}, {"fSubproductID": 73,
                 "parent": {"fIsCordless": true, "fCordlessStatus": {"battery level": 4}}},
                 {"fSubproductID": 5, "parent": {"fIsCordless": true,
                 "fCordlessStatus": {"battery level": 5}}}]})",
         40, 0},
        {"{}", 0, 0},
        // The Bluetooth lookup fails, a cordless keyboard reports.
        {R"({"IOAppleBluetoothHIDDriver": "refused", "com_Logitech_HIKeyboard": [
                 {"fSubproductID": 5, "parent": {"fIsCordless": true,
                 "fCordlessStatus": {"battery level": 4}}}]})",
         -1, 80},
        {R"({"AppleBluetoothHIDMouse": [{"ClassOfDevice": 9600, "BatteryPercent": 30}],
             "com_Logitech_HIKeyboard": "refused"})",
         30, -1},
    };
    for (auto& c : cases) {
        DescribedMachine m(json(std::string(R"({"registry": )") + c.registry + "}"), home.path());
        vardBattery b(*m.platform().deviceRegistry, *m.platform().powerSources,
                      *m.platform().clock);
        // Called directly, so no battery has to be described. The Bluetooth pass runs before the
        // cordless ones, which look at the charge it left and keep it if positive.
        b.updateHIDCharges();
        EXPECT_FLOAT_EQ(b.getMouseCharge(), c.mouse) << c.registry;
        EXPECT_FLOAT_EQ(b.getKeyboardCharge(), c.keyboard) << c.registry;
    }
}

// The panel.

TEST(BatteryPanel, TimeTexts) {
    // 11 seconds pass the threshold but hold no full minute. 12340 seconds are 205 whole minutes,
    // or 3 hours 25. INT32_MAX gives 596523 hours and 14 minutes, and the hours wrap to 3.
    struct Case {
        int32_t seconds;
        const char* text;
    } cases[] = {{11, "00:00"},    {10, "??:??"},    {0, "??:??"},    {-500, "??:??"},
                 {12340, "03:25"}, {90000, "01:00"}, {1800, "00:30"}, {INT32_MAX, "03:14"}};
    for (auto& c : cases) EXPECT_EQ(batteryTimeText(c.seconds), c.text) << c.seconds;
}

// The text is rounded, not cut: 12.36 goes up to 12.4.
TEST(BatteryPanel, VoltageTexts) {
    EXPECT_EQ(batteryVoltageText(12.34f), "12.3");
    EXPECT_EQ(batteryVoltageText(0), "0.0");
    EXPECT_EQ(batteryVoltageText(12.36f), "12.4");
}

TEST_F(BatteryTest, PanelGivesEightValuesInTheirKinds) {
    // No power source is described, so the time comes from the average to full: 30 minutes are
    // 1800 seconds, shown as 00:30.
    smart(R"({"CurrentCapacity": 4000, "MaxCapacity": 5000, "DesignCapacity": 5500,
              "CycleCount": 312, "Voltage": 12340, "IsCharging": true, "AvgTimeToFull": 30})");
    describe(R"({"registry": {"IOAppleBluetoothHIDDriver": [{"ClassOfDevice": 9536,
                 "BatteryPercent": 70}]}})");
    ScriptValue::Array a = batteryPanel(battery);
    ASSERT_EQ(a.size(), 8u);
    EXPECT_EQ(a[0], ScriptValue(80.0f));
    EXPECT_EQ(a[1], ScriptValue(2));
    EXPECT_EQ(a[2], ScriptValue("00:30"));
    EXPECT_EQ(a[3], ScriptValue(int64_t{312}));
    EXPECT_EQ(a[4], ScriptValue(5000.0f * 100.0f / 5500.0f));
    EXPECT_EQ(a[5], ScriptValue(0.0f));
    EXPECT_EQ(a[6], ScriptValue(70.0f));
    EXPECT_EQ(a[7], ScriptValue("12.3"));
    // The health is a 32-bit float, so its JSON text shows the digits of that float widened to a
    // double.
    EXPECT_EQ(ScriptValue(a).toJson().dump(),
              R"([80,2,"00:30",312,90.90908813476562,0,70,"12.3"])");
}

TEST_F(BatteryTest, PanelWithoutABatteryShowsItsNoBatteryValues) {
    ScriptValue::Array a = batteryPanel(battery);
    // The refresh fails here, yet the array is filled all the same from the sampler's starting
    // values and the status 0 that the refresh has just set.
    EXPECT_EQ(ScriptValue(a).toJson().dump(), R"([0,0,"??:??",0,0,0,0,"0.0"])");
}

TEST_F(BatteryTest, TheOperationTakesAnyArguments) {
    RecordingPage page;
    // The core is given the platform alone, so the operation reads the core's battery and not the
    // fixture's sampler.
    vardleCore core(machine.platform());
    smart(kSmart4000, R"([{"Name": "InternalBattery-0", "Time to Empty": 150,
                           "Time to Full Charge": 0}])");
    // No arguments, a NaN beside a huge number and bytes that aren't valid UTF-8, and a nested
    // array: the result must be the same for each, as the handler never reads them.
    const ScriptValue::Array argLists[] = {
        {},
        {ScriptValue(std::nan("")), ScriptValue(1e308), ScriptValue("\xff\xfe long")},
        {ScriptValue(ScriptValue::Array{ScriptValue(true)})},
    };
    for (auto& args : argLists) {
        bool known = false;
        ScriptValue v = core.invoke("updateBattery", args, known);
        ASSERT_TRUE(known);
        ASSERT_TRUE(v.isArray());
        // The system's 150 minutes are 9000 seconds, shown as 02:30.
        EXPECT_EQ(v.array()[2], ScriptValue("02:30"));
    }
}

}  // namespace
}  // namespace vardle
