/*
 * Exercises the temperature and fan sampler, the controller key reads beneath it, and the panel
 * and page operation above it, against machines described in JSON. A test describes a machine,
 * builds a sampler on it, runs an update and then checks the getters or the events the machine
 * recorded. Patching the description between two updates shows which values are refreshed and
 * which are kept. The controller connection belongs to the process and not to one sampler, so
 * process state is reset around each test and again for each case that builds its own machine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/operations.h"
#include "core/process_state.h"
#include "core/vardle_core.h"
#include "format/vard_wrapper.h"
#include "sensors/sensors_panel.h"
#include "sensors/smc.h"
#include "sensors/vard_sensors.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using namespace vardle::testing;

// A machine whose controller has the given keys (JSON object text), or none when empty.
std::string withKeys(const std::string& keys) {
    // The text is pasted in unchanged, so keys must bring its own braces.
    return keys.empty() ? "{}" : R"({"controller": {"keys": )" + keys + "}}";
}

class SensorsTest : public ::testing::Test {
  protected:
    // Reset on both sides: a test neither inherits a connection from an earlier one nor leaves one
    // behind.
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }

    // The sampler goes back to the machine's sources on each update, so the machine must outlive
    // it. Declaring the machine first in a test gives that order.
    std::unique_ptr<vardSensors> sampler(DescribedMachine& m) {
        Platform& p = m.platform();
        return std::make_unique<vardSensors>(*p.controllerKeys, *p.deviceRegistry, *p.kernelValues);
    }
    TempHome home;
};

// The two bytes form one number that is divided by four: 0x2104 is 8452 and gives 2113, 0x1F04 is
// 7940 and gives 1985. That pair appears in both orders, so a fan can't win by its position.
TEST_F(SensorsTest, FanSpeedIsTheFastestFanInFixedPoint) {
    struct Case {
        const char* keys;
        uint32_t rpm;
    } cases[] = {
        // 1F 40 is 2000 revolutions per minute in 14.2 fixed point.
        {R"({"FNum": "01", "F0Ac": "1F40"})", 2000},
        {R"({"FNum": "02", "F0Ac": "1F04", "F1Ac": "2104"})", 2113},
        {R"({"FNum": "02", "F0Ac": "2104", "F1Ac": "1F04"})", 2113},
        // A high byte of 0x80 or more is negative and never the fastest.
        {R"({"FNum": "02", "F0Ac": "8010", "F1Ac": "0FA0"})", 1000},
        // A fan that can't be read counts as 0.
        {R"({"FNum": "02", "F0Ac": {"fails": "data"}, "F1Ac": "0FA0"})", 1000},
        // FNum: only the last byte counts.
        {R"({"FNum": {"type": "ui16", "data": "0001"}, "F0Ac": "1F40"})", 2000},
    };
    for (auto& c : cases) {
        // SetUp runs once for the test, not once for each case, so the loop has to reset for
        // itself.
        resetProcessState();
        DescribedMachine m(json(withKeys(c.keys)), home.path());
        auto s = sampler(m);
        EXPECT_TRUE(s->updateCpuFanSpeed()) << c.keys;
        EXPECT_EQ(s->getCPUFanSpeed(), c.rpm) << c.keys;
    }
}

// The second update succeeds although it finds no turning fan: the return value says that the
// controller was read, not that the speed changed.
TEST_F(SensorsTest, AllFansAtZeroKeepThePreviousSpeed) {
    DescribedMachine m(json(withKeys(R"({"FNum": "01", "F0Ac": "1F40"})")), home.path());
    auto s = sampler(m);
    s->updateCpuFanSpeed();
    // The patch merges into the description: FNum stays at 01 and only the speed bytes change.
    m.patch(json(R"({"controller": {"keys": {"F0Ac": "0000"}}})"));
    EXPECT_TRUE(s->updateCpuFanSpeed());
    EXPECT_EQ(s->getCPUFanSpeed(), 2000u);
}

// A count of zero and a missing count are treated alike. TC0D holds 0x32, 50 degrees, so a
// temperature would be there to find if the controller were used after all.
TEST_F(SensorsTest, AControllerWithoutFansIsNotUsedAtAll) {
    for (const char* keys : {R"({"FNum": "00", "TC0D": "3200"})", R"({"TC0D": "3200"})"}) {
        resetProcessState();
        DescribedMachine m(json(withKeys(keys)), home.path());
        auto s = sampler(m);
        EXPECT_EQ(smcConnection(), 0u);
        EXPECT_FALSE(s->updateCpuFanSpeed());
        EXPECT_EQ(s->getCPUFanSpeed(), 0u);
        s->updateSensors(false);
        EXPECT_EQ(s->getSensorsTemperatureForCPU(1), 0) << "no controller temperatures";
        // Opened and closed again at once.
        auto opens = eventsNamed(m, "controller-connection");
        // An assertion that stops the test, because the next line indexes the second event.
        ASSERT_EQ(opens.size(), 2u);
        EXPECT_EQ(opens[1]["open"].asInt(), 0);
    }
}

TEST_F(SensorsTest, MachineWithoutControllerSkipsEveryReading) {
    DescribedMachine m(json("{}"), home.path());
    auto s = sampler(m);
    EXPECT_FALSE(s->updateCpuFanSpeed());
    // With no controller there is not even an opening to record, unlike the controller without
    // fans, which leaves an opening and a closing.
    EXPECT_TRUE(eventsNamed(m, "controller-connection").empty());
}

// The sampler built first is also destroyed first, which shows that the connection doesn't depend
// on the one that opened it.
TEST_F(SensorsTest, OneConnectionForTheProcessClosedWithTheLastSampler) {
    DescribedMachine m(json(withKeys(R"({"FNum": "01"})")), home.path());
    auto first = sampler(m);
    auto second = sampler(m);
    EXPECT_NE(smcConnection(), 0u);
    first.reset();
    EXPECT_NE(smcConnection(), 0u) << "the other sampler still reads through it";
    EXPECT_TRUE(second->updateCpuFanSpeed());
    second.reset();
    EXPECT_EQ(smcConnection(), 0u);
    auto events = eventsNamed(m, "controller-connection");
    // Two samplers leave two events in all: the second opened nothing, and the end of the first
    // closed nothing.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["open"].asInt(), 1);
    EXPECT_EQ(events[1]["open"].asInt(), 0);
}

// A read first learns a key's size and type and then fetches its data, so how much of the reading
// is filled in shows how far it got.
TEST_F(SensorsTest, KeyReadsReportTheFailingExchange) {
    DescribedMachine m(
        json(withKeys(R"({"FNum": "01", "TC0D": {"type": "sp78", "data": "2D80", "fails": "data"},
                         "TN0P": {"type": "sp78", "size": 40, "data": "2D80AABB"}})")),
        home.path());
    // Nothing is called on this sampler. It is held because the process's connection lasts as long
    // as a sampler does.
    auto s = sampler(m);
    ControllerKeys& c = *m.platform().controllerKeys;
    SMCReading r;
    // An unknown key fails at the first step: the reading carries the key's name, while size, type
    // and bytes stay empty.
    EXPECT_EQ(smc_get_value(c, "TX9Z", r), ControllerKeys::kKeyNotFound);
    EXPECT_STREQ(r.key, "TX9Z");
    EXPECT_EQ(r.dataSize, 0u);
    EXPECT_STREQ(r.dataType, "");
    EXPECT_EQ(r.bytes[0], 0);

    // Here the first step succeeds, so size and type are known although the data read fails.
    EXPECT_EQ(smc_get_value(c, "TC0D", r), ControllerKeys::kReadFailed);
    EXPECT_EQ(r.dataSize, 2u);
    EXPECT_STREQ(r.dataType, "sp78");
    EXPECT_EQ(r.bytes[0], 0) << "data bytes stay 0 after a failed data read";

    // Only the first four characters are sent; a size beyond the record is cut to it.
    EXPECT_EQ(smc_get_value(c, "TN0Pxyz", r), 0);
    EXPECT_STREQ(r.key, "TN0P");
    // The description claims 40 bytes, and the record holds 32.
    EXPECT_EQ(r.dataSize, 32u);
    EXPECT_EQ(r.bytes[0], 0x2D);
    // The last of the four bytes described, 2D 80 AA BB, so the data arrives in its original
    // order.
    EXPECT_EQ(r.bytes[3], 0xBB);
}

// The first byte is a signed whole number and the second, the fraction, is dropped: 2D 80 stands
// for 45.5 and gives 45, and 00 FF gives 0 without rounding up.
TEST_F(SensorsTest, TemperatureKeysDecodeToWholeDegrees) {
    struct Case {
        uint8_t b0, b1;
        float degrees;
    } cases[] = {
        {0x2D, 0x80, 45}, {0x2D, 0x40, 45}, {0xFF, 0x00, -1}, {0x80, 0x00, -128}, {0x00, 0xFF, 0}};
    for (auto& c : cases) {
        SMCReading r;
        r.dataSize = 2;
        r.bytes[0] = c.b0;
        r.bytes[1] = c.b1;
        EXPECT_EQ(smcTemperature(r), c.degrees) << int(c.b0) << " " << int(c.b1);
    }
    // A reading of size 0, as a failed lookup leaves it, also gives 0.
    EXPECT_EQ(smcTemperature(SMCReading{}), 0);
}

// Whole degrees as the controller's sp78 bytes.
std::string sp78(int degrees) {
    char buf[8];
    // The mask keeps a negative value to two hex digits in two's complement: -20 becomes EC00, and
    // 52 becomes 3400. Without it the digits of a negative int would not fit the buffer.
    std::snprintf(buf, sizeof buf, "%02X00", degrees & 0xFF);
    return buf;
}

// a, b and c go into TN0P, TN1P and TC0D. With all three read, equal values of 50 still come out
// one degree apart; with TN1P at 0 the slots show a and c as they are. When TC0D gives 0 or less,
// the 44 in TN0P is not shown either: both slots take the kernel's value, or 0 if there is none.
TEST_F(SensorsTest, ControllerProcessorsArePlacedAroundTheDie) {
    struct Case {
        int a, b, c;
        const char* kernel;  // the kernel value's member, or nullptr
        float slot1, slot2;
    } cases[] = {
        {52, 48, 50, nullptr, 48, 53},
        {50, 50, 50, nullptr, 50, 51},
        {44, 0, 45, nullptr, 44, 45},
        {44, 0, 0, "57", 57, 57},
        {44, 0, 0, nullptr, 0, 0},
        {44, 0, 0, R"({"data": ""})", 0, 0},  // a value of no bytes
        // Below freezing the die doesn't count as read: the kernel's value is used.
        {-20, -30, -10, "40", 40, 40},
    };
    for (auto& c : cases) {
        resetProcessState();
        std::string keys = R"({"FNum": "01", "TN0P": ")" + sp78(c.a) + R"(", "TN1P": ")" +
                           sp78(c.b) + R"(", "TC0D": ")" + sp78(c.c) + R"("})";
        Json d = json(withKeys(keys));
        // The kernel text is pasted in as raw JSON, so a case can give a number or a whole object.
        if (c.kernel)
            d.mergePatch(json(std::string(R"({"kernel": {"cpu_temperature": )") + c.kernel + "}}"));
        DescribedMachine m(d, home.path());
        auto s = sampler(m);
        s->updateSensors(true);
        // Processor indexes start at 0, so index 0 is slot1 and index 1 is slot2.
        EXPECT_EQ(s->getSensorsTemperatureForCPU(0), c.slot1) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(s->getSensorsTemperatureForCPU(1), c.slot2) << c.a << " " << c.b << " " << c.c;
    }
}

TEST_F(SensorsTest, ThermalServiceSwitchesItselfOffForGood) {
    // The value carries 8 fractional bits: 12900 / 256 = 50.390625.
    DescribedMachine m(json(R"({"registry": {"AppleCPUThermo": [{"temperature": 12900}]}})"),
                       home.path());
    auto s = sampler(m);
    s->updateSensors(true);
    // Exact comparison works here, since a value divided by 256 has an exact float form.
    EXPECT_EQ(s->getSensorsCPUTemperature(), 50.390625f);
    EXPECT_EQ(s->getSensorsTemperatureForCPU(1), 50.390625f);
    EXPECT_TRUE(s->getMayUseAppleCpuThermo());

    // Three entries without a usable temperature: a zero, a missing property and an empty entry. A
    // pass that finds nothing better clears the flag.
    m.patch(json(R"({"registry": {"AppleCPUThermo": [{"temperature": 0}, {"other": 1}, null]}})"));
    s->updateSensors(true);
    EXPECT_EQ(s->getSensorsCPUTemperature(), 0);
    EXPECT_FALSE(s->getMayUseAppleCpuThermo());
    // 12800 / 256 would be a good reading of 50, so the 0 below can only come from the service no
    // longer being asked.
    m.patch(json(R"({"registry": {"AppleCPUThermo": [{"temperature": 12800}]}})"));
    s->updateSensors(true);
    EXPECT_EQ(s->getSensorsCPUTemperature(), 0) << "not tried again";
}

// One registry pass over the given sensors; returns the four slots and the fan speed.
struct Pass {
    // In order: processor index 0, processor index 1, drive, battery.
    std::array<float, 4> slots;
    uint32_t fan;
    // The number updateSensors returns. A fan sets the speed but isn't counted, so the fan case
    // expects 0 here.
    uint32_t used;
};

// The type decides the scale. "temp" counts tenths, so 553 is 55.3; "temperature", "adc" and
// "fanspeed" count 65536ths, so 3604480 is 55 and 131072000 is 2000 revolutions.
TEST_F(SensorsTest, RegistryLocationsChooseTheSlots) {
    // The location decides the slot, whatever its letter case. A location without a slot adds
    // nothing to the count, and a pass for the processors only leaves out drives and fans even
    // when their entries are valid.
    struct Case {
        const char* sensors;
        bool processorsOnly;
        Pass expected;
    } cases[] = {
        {R"([{"type": "temp", "location": "CPU TOPSIDE", "current-value": 553}])",
         false,
         {{55.3f, 0, 0, 0}, 0, 1}},
        {R"([{"type": "temperature", "location": "CPU A AD1", "current-value": 3604480},
             {"type": "temp", "location": "CPU BOTTOMSIDE", "current-value": 700}])",
         false,
         {{55, 0, 0, 0}, 0, 1}},
        {R"([{"type": "temperature", "location": "cpu b ad1", "current-value": 3604480}])",
         false,
         {{0, 55, 0, 0}, 0, 1}},
        {R"([{"type": "adc", "location": "CPU A1 DIODE TEMP", "current-value": 3276800}])",
         false,
         {{0, 50, 0, 0}, 0, 1}},
        {R"([{"type": "temp", "location": "CPU/INTREPID BOTTOMSIDE", "current-value": 553}])",
         false,
         {{0, 0, 0, 0}, 0, 0}},
        {R"([{"type": "temp", "location": "HDD BOTTOMSIDE", "current-value": 400}])",
         true,
         {{0, 0, 0, 0}, 0, 0}},
        {R"([{"type": "temp", "location": "HDD BOTTOMSIDE", "current-value": 400},
             {"type": "temp", "location": "BATTERY", "current-value": 310}])",
         false,
         {{0, 0, 40, 31}, 0, 2}},
        {R"([{"type": "fanspeed", "location": "REAR MAIN ENCLOSURE", "current-value": 131072000}])",
         false,
         {{0, 0, 0, 0}, 2000, 0}},
        {R"([{"type": "fanspeed", "location": "REAR MAIN ENCLOSURE", "current-value": 131072000}])",
         true,
         {{0, 0, 0, 0}, 0, 0}},
        // Missing properties, wrong kinds and unknown types are skipped.
        {R"([{"type": "temp", "location": "CPU"}, {"type": 3, "location": "CPU",
              "current-value": 1}, {"type": "volt", "location": "CPU", "current-value": 5},
             null])",
         false,
         {{0, 0, 0, 0}, 0, 0}},
    };
    for (auto& c : cases) {
        resetProcessState();
        DescribedMachine m(json(std::string(R"({"registry": {"IOHWSensor": )") + c.sensors + "}}"),
                           home.path());
        auto s = sampler(m);
        // The update has to run before the getters below, which return what it stored.
        EXPECT_EQ(s->updateSensors(c.processorsOnly), c.expected.used) << c.sensors;
        Pass got{{s->getSensorsTemperatureForCPU(0), s->getSensorsTemperatureForCPU(1),
                  s->getSensorsDriveTemperature(), s->getSensorsBatteryTemperature()},
                 s->getCPUFanSpeed(),
                 s->getSensorsCount()};
        // Compared with a tolerance, because tenths such as 55.3 have no exact float form.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(got.slots[i], c.expected.slots[i]) << c.sensors << " slot " << i;
        EXPECT_EQ(got.fan, c.expected.fan) << c.sensors;
    }
}

// The machine does have a processor reading of 55.3, so a zero comes from the index and not from
// an empty table.
TEST_F(SensorsTest, ProcessorIndexOutsideTheTwoReadsZero) {
    DescribedMachine m(json(R"({"registry": {"IOHWSensor": [{"type": "temp", "location": "CPU",
                                               "current-value": 553}]}})"),
                       home.path());
    auto s = sampler(m);
    s->updateSensors(false);
    // One index past each end, and the lowest int32, on which any subtraction or negation would
    // overflow.
    for (int32_t i : {2, -1, std::numeric_limits<int32_t>::min()})
        EXPECT_EQ(s->getSensorsTemperatureForCPU(i), 0);
}

// The table holds 30 rows. The drives read 10, 11 and so on up to 40 degrees, each overwriting the
// slot, so the final value tells which sensor was the last one used.
TEST_F(SensorsTest, SensorsBeyondTheTableAreNotUsed) {
    Json::Array sensors;
    for (int i = 0; i < 31; ++i)
        sensors.push_back(Json::Object{{"type", "temp"},
                                       {"location", "HDD " + std::to_string(i)},
                                       {"current-value", 100 + i * 10}});
    // The 31st sensor would overwrite the drive's slot; a code-0 entry never takes a row.
    sensors.insert(sensors.begin(),
                   Json::Object{{"type", "temp"}, {"location", "AMBIENT"}, {"current-value", 1}});
    DescribedMachine m(Json(Json::Object{{"registry", Json::Object{{"IOHWSensor", sensors}}}}),
                       home.path());
    auto s = sampler(m);
    EXPECT_EQ(s->updateSensors(false), 30u);
    // 39 is the thirtieth drive. 40 would mean that the thirty-first got in, and 38 that the
    // ambient entry had taken a row.
    EXPECT_FLOAT_EQ(s->getSensorsDriveTemperature(), 39);
}

// The controller gives 0x2C and 0x2E, 44 and 46 degrees. The registry then writes 60 over the
// first and, having no second processor sensor, leaves the 46 alone.
TEST_F(SensorsTest, RegistryOverwritesTheControllerAndSlotsKeepTheirValues) {
    DescribedMachine m(json(R"({"controller": {"keys": {"FNum": "01", "TN0P": "2C00",
                                                        "TC0D": "2E00"}},
                                "registry": {"IOHWSensor": [
                                  {"type": "temp", "location": "CPU", "current-value": 600},
                                  {"type": "temp", "location": "HDD", "current-value": 400}]}})"),
                       home.path());
    auto s = sampler(m);
    s->updateSensors(false);
    EXPECT_EQ(s->getSensorsTemperatureForCPU(0), 60);
    EXPECT_EQ(s->getSensorsTemperatureForCPU(1), 46);
    EXPECT_EQ(s->getSensorsDriveTemperature(), 40);
    // A null in the patch takes the registry's sensors away. The next update reads the controller
    // afresh, so 44 returns, while nothing else writes the drive's slot.
    m.patch(json(R"({"registry": {"IOHWSensor": null}})"));
    s->updateSensors(false);
    EXPECT_EQ(s->getSensorsTemperatureForCPU(0), 44) << "the controller's value shows again";
    EXPECT_EQ(s->getSensorsDriveTemperature(), 40) << "kept";
    // An explicit clear empties the slot that the update left standing.
    s->clearArray();
    EXPECT_EQ(s->getSensorsDriveTemperature(), 0);
}

// The panel over a registry holding one processor sensor at t (and battery, drive).
class SensorsPanelTest : public SensorsTest {
  protected:
    // Each call replaces all three registry sensors and then refreshes through the panel, so a
    // value from an earlier call can't remain in the description. Battery and drive are present
    // even at their default of 0.
    ScriptValue::Array panel(float cpu, int16_t unit, bool fans = true, float battery = 0,
                             float drive = 0) {
        // Rounded to the nearest 65536th: 47.3 becomes 3099853, which reads back close enough to
        // print as 47.3.
        auto sensor = [](const char* location, float degrees) {
            return Json(Json::Object{
                {"type", "temperature"},
                {"location", location},
                {"current-value",
                 static_cast<int64_t>(std::lround(static_cast<double>(degrees) * 65536))}});
        };
        machine.patch(Json(Json::Object{
            {"registry", Json::Object{{"IOHWSensor", Json::Array{sensor("CPU A AD1", cpu),
                                                                 sensor("BATTERY", battery),
                                                                 sensor("DRIVE", drive)}}}}}));
        return sensorsPanel(*sensors, unit, fans);
    }
    // Members are built in this order and destroyed in reverse, so the sampler is gone before the
    // machine it reads from.
    DescribedMachine machine{json("{}"), home.path()};
    std::unique_ptr<vardSensors> sensors = sampler(machine);
};

// The cases sit on and beside the limits. 54.9 prints as 55 but stays green, and 70.1 prints as 70
// but is red, because the icon follows the unrounded Celsius value. The hue at 47.3 is (70 - 47.3)
// * 4 + 10 = 100.8. Units 2 and -1 both give Fahrenheit.
TEST_F(SensorsPanelTest, ProcessorTextsIconsAndColours) {
    struct Case {
        float t;
        int16_t unit;
        const char *shortText, *precise, *icon;
        float hue;
    } cases[] = {
        {47.3f, 0, "47&#176;C", "47.3&#176;C", "Green", 100.8f},
        {100.4f, 0, "100&#176;C", "100&#176;C", "Red", 10},
        {35, 1, "95&#176;F", "95.0&#176;F", "Green", 130},
        {40, 1, "104&#176;F", "104&#176;F", "Green", 130},
        {55, 0, "55&#176;C", "55.0&#176;C", "Yellow", 70},
        {70, 0, "70&#176;C", "70.0&#176;C", "Yellow", 10},
        {54.9f, 0, "55&#176;C", "54.9&#176;C", "Green", 70.4f},
        {70.1f, 0, "70&#176;C", "70.1&#176;C", "Red", 10},
        {1.9f, 0, "??C", "??C", "Green", 130},
        {1.9f, 2, "??F", "??F", "Green", 130},
        {2, 0, "2&#176;C", "2.0&#176;C", "Green", 130},
        {50, -1, "122&#176;F", "122&#176;F", "Green", 90},
    };
    for (auto& c : cases) {
        auto p = panel(c.t, c.unit);
        ASSERT_EQ(p.size(), 11u);
        EXPECT_EQ(p[0].string(), c.shortText) << c.t;
        EXPECT_EQ(p[1].string(), c.precise) << c.t;
        EXPECT_EQ(p[2].string(), std::string("Icons/SummaryTemp") + c.icon + ".png") << c.t;
        // The expected colour goes through the same conversion function, so this checks the choice
        // of hue and not the conversion itself.
        EXPECT_EQ(p[9].string(), vardWrapper::getRGBFromH(c.hue, 0.25f, 0.94f)) << c.t;
        // Processor B has no reading.
        EXPECT_EQ(p[3].string(), c.unit == 0 ? "??C" : "??F");
        EXPECT_EQ(p[5].string(), "Icons/SummaryTempGreen.png");
        EXPECT_EQ(p[10].string(), vardWrapper::getRGBFromH(130, 0.25f, 0.94f));
    }
}

// 31 degrees is 87.8 in Fahrenheit and prints as 88. The drive's 0 becomes 32, which still counts
// as no reading and gives "0" in both units.
TEST_F(SensorsPanelTest, BatteryAndDriveTexts) {
    auto c = panel(50, 0, true, 31, 0);
    EXPECT_EQ(c[6].string(), "31&#176;C");
    EXPECT_EQ(c[7].string(), "0");
    auto f = panel(50, 1, true, 31, 0);
    EXPECT_EQ(f[6].string(), "88&#176;F");
    EXPECT_EQ(f[7].string(), "0");
    EXPECT_EQ(f[8], ScriptValue(int64_t{0}));
}

TEST_F(SensorsPanelTest, DriveAndFanRefreshOnlyWhenFansAreAsked) {
    machine.patch(json(R"({"controller": {"keys": {"FNum": "01", "F0Ac": "1F40"}}})"));
    resetProcessState();
    // The fixture's first sampler was built while the machine had no controller. The connection is
    // opened on construction, so reading the fan takes a new one.
    sensors = sampler(machine);
    // Called for its effect alone: it stores a drive at 35 and a fan at 0x1F40 / 4 = 2000.
    panel(50, 0, true, 0, 35);
    machine.patch(json(R"({"controller": {"keys": {"F0Ac": "2580"}}})"));
    // By now the machine has the drive at 41 and the fan at 0x2580 / 4 = 2400, but without fans
    // the panel shows the stored values.
    auto p = panel(50, 0, false, 0, 41);
    EXPECT_EQ(p[7].string(), "35&#176;C");
    EXPECT_EQ(p[8], ScriptValue(int64_t{2000}));
    p = panel(50, 0, true, 0, 41);
    EXPECT_EQ(p[7].string(), "41&#176;C");
    EXPECT_EQ(p[8], ScriptValue(int64_t{2400}));
}

TEST_F(SensorsPanelTest, MachineWithoutSensorsGivesPlaceholders) {
    // Calls the panel directly, as the fixture's helper would first add sensors to the machine.
    auto p = sensorsPanel(*sensors, 0, true);
    ScriptValue::Array expected = {"??C",
                                   "??C",
                                   "Icons/SummaryTempGreen.png",
                                   "??C",
                                   "??C",
                                   "Icons/SummaryTempGreen.png",
                                   "0",
                                   "0",
                                   ScriptValue(int64_t{0}),
                                   vardWrapper::getRGBFromH(130, 0.25f, 0.94f),
                                   vardWrapper::getRGBFromH(130, 0.25f, 0.94f)};
    EXPECT_EQ(p, expected);
}

// The sensor's 350 tenths are 35 degrees, or 95 in Fahrenheit, so the first text reveals which
// unit the first argument became. The processor is read whether or not fans are asked for, so the
// second argument can't change that text.
TEST_F(SensorsTest, PanelOperationTakesAnyScriptValues) {
    DescribedMachine m(json(R"({"registry": {"IOHWSensor": [{"type": "temp", "location": "CPU",
                                               "current-value": 350}]}})"),
                       home.path());
    vardleCore core(m.platform());
    const Operation* op = findOperation("updateSensors_andFans_");
    ASSERT_NE(op, nullptr);
    // Missing, not-a-number, huge and unreadable units end as 0 and give Celsius. The text "2" and
    // an array holding 3 convert to their numbers and give Fahrenheit, and a surplus argument does
    // no harm.
    struct Case {
        ScriptValue::Array args;
        const char* first;
    } cases[] = {
        {{}, "35&#176;C"},
        {{ScriptValue(0), ScriptValue(true)}, "35&#176;C"},
        {{ScriptValue(65536), ScriptValue(true)}, "35&#176;C"},  // 16 bits: 0
        {{ScriptValue(1)}, "95&#176;F"},
        {{ScriptValue(std::nan("")), ScriptValue("x")}, "35&#176;C"},
        {{ScriptValue(1e300), ScriptValue(1)}, "35&#176;C"},
        {{ScriptValue("2"), ScriptValue(), ScriptValue("extra")}, "95&#176;F"},
        {{ScriptValue(std::string("\xff\xfe", 2)), ScriptValue(ScriptValue::Array{})}, "35&#176;C"},
        {{ScriptValue(ScriptValue::Array{ScriptValue(3)})}, "95&#176;F"},
    };
    for (auto& c : cases) {
        // Conversion comes before the call, because the operation reads two arguments without
        // checking that they are there.
        ScriptValue r = op->run(core, convertArguments(*op, c.args));
        ASSERT_TRUE(r.isArray());
        ASSERT_EQ(r.array().size(), 11u);
        EXPECT_EQ(r.array()[0].string(), c.first) << c.args.size();
        EXPECT_TRUE(r.array()[8].isInteger());
    }
}

}  // namespace
}  // namespace vardle
