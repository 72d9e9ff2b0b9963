/*
 * Runs the alerts end to end on a described machine: a test loads a core, calls an operation by
 * its script name or an alert function directly, and reads back the events the machine recorded.
 * Changes to the machine go in as patches, and time moves only when a test advances it. The page
 * is a recorder too, so tests can see the scripts a click evaluates. Events pile up across calls,
 * so loops clear them before each case.
 */
#include <gtest/gtest.h>

#include "alerts/growl_alerts.h"
#include "core/process_state.h"
#include "core/vardle_core.h"
#include "memory/vard_memory.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using namespace vardle::testing;

// Whether alerts are enabled is process state, not core state, so the constructor resets it;
// otherwise a test that ends with the machine asleep could silence the next one.
class AlertsTest : public ::testing::Test {
  protected:
    AlertsTest() { resetProcessState(); }
    // Declared before the machine, whose initializer uses this path; members are initialized in
    // order of declaration.
    TempHome home;
    // A machine whose bundle has the notification module, with 1.5 GB free.
    DescribedMachine machine{json(R"({
        "bundle": {"frameworks": ["Growl.framework"]},
        "host": {"load": 2.0, "vm": {"free": 384000, "active": 0, "inactive": 0, "wired": 0}}
    })"),
                             home.path()};
    RecordingPage page;

    // One recorder serves as both web view and widget layer, so a click's script and its wake
    // notification are found in the same object.
    void SetUp() override { machine.platform().widgetLayer = &page; }
    std::unique_ptr<vardleCore> load() {
        return vardleCore::initWithWebView(machine.platform(), &page);
    }
    // A fatal assertion here leaves only this helper, so the calling test carries on after an
    // unknown name.
    void call(vardleCore& core, std::string_view name, ScriptValue::Array args) {
        bool known = false;
        core.invoke(name, args, known);
        ASSERT_TRUE(known) << name;
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (auto& e : eventsNamed(machine, "notify")) out.push_back(e["title"].asString());
        return out;
    }
};

// The machine's load is 2.00, and its 384000 free pages of 4096 bytes make 1500M. A load alert
// needs a load above its threshold, a memory alert free memory below its threshold, so equality on
// either side posts nothing. When both are crossed, the load alert comes first.
TEST_F(AlertsTest, PostsOneAlertPerThresholdCrossedStrictlyAbove) {
    auto core = load();
    struct Case {
        double load, memory;
        std::vector<std::string> titles;
    } cases[] = {
        {0, 0, {}},
        {2.0, 150, {}},  // a load equal to its threshold, more free memory than asked
        {1.99, 0, {"Load average: 2.00"}},
        {0, 1501, {"Free memory: 1500M"}},
        {0, 1500, {}},
        {-1, -5, {}},
        {1.5, 2000, {"Load average: 2.00", "Free memory: 1500M"}},
    };
    for (auto& c : cases) {
        machine.clearEvents();
        call(*core, "checkGrowlUpdates____", {c.load, c.memory, 0, 0});
        EXPECT_EQ(titles(), c.titles) << c.load << " " << c.memory;
    }
    // A text threshold is read by its leading number.
    machine.clearEvents();
    // 1.9 is below the load of 2.00, and 1600.7M is read as 1600, above the 1500M free. The text
    // without a number and the empty value both read as 0, which leaves the temperature and
    // battery checks off.
    call(*core, "checkGrowlUpdates____", {"1.9 load", "1600.7M", "x", ScriptValue()});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Load average: 2.00", "Free memory: 1500M"}));
}

TEST_F(AlertsTest, NoMemoryAlertUntilAReadingHasSucceeded) {
    // Patched before the load, so that no good reading exists when the first check runs.
    machine.patch(json(R"({"host": {"vm": null}})"));
    auto core = load();
    call(*core, "checkGrowlUpdates____", {0, 200, 0, 0});
    EXPECT_EQ(titles(), std::vector<std::string>{});
    // Once read, a failed reading keeps the last figures and their alert.
    machine.patch(json(R"({"host": {"vm": {"free": 25600}}})"));
    // 25600 pages of 4096 bytes are 100M, below the threshold of 200.
    call(*core, "checkGrowlUpdates____", {0, 200, 0, 0});
    machine.patch(json(R"({"host": {"vm": null}})"));
    // The refresh fails this time, but the 100M of the earlier reading still counts, which gives
    // the second identical title.
    call(*core, "checkGrowlUpdates____", {0, 200, 0, 0});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Free memory: 100M", "Free memory: 100M"}));
}

// Covers the five types, one above the range and two below it. Type 7 is posted exactly as type 1,
// while 0 and -3 keep their own number in the identifier but share the plain title, the context -1
// and the first registered name.
TEST_F(AlertsTest, BuildsEachTypesTitleIconContextAndIdentifier) {
    PosixFiles files(home.path());
    for (const char* dir :
         {"Library", "Library/Widgets", "Library/Widgets/vardle2.wdgt",
          "Library/Widgets/vardle2.wdgt/Icons", "Library/Widgets/vardle2.wdgt/Icons/Growl"})
        files.createDirectory(home / dir);
    // The only icon file written, so type 2 alone is expected to carry an icon; the other types
    // must still post without one.
    files.write(home / "Library/Widgets/vardle2.wdgt/Icons/Growl/Memory.png", "png!", false);
    auto core = load();
    // The context is not simply the type: types 1 and 2 use 0 and 1, while 3 to 5 use their own
    // number. The extra value is formatted by type, so "150.9" is cut to 150M and 2.345 is rounded
    // to 2.35.
    struct Case {
        int type;
        ScriptValue extra;
        const char *title, *name, *identifier;
        int context;
        bool icon;
    } cases[] = {
        {1, 2.345, "Load average: 2.35", "High load average", "vardle2.1", 0, false},
        {2, "150.9", "Free memory: 150M", "Out of free memory", "vardle2.2", 1, true},
        {3, "78\u00b0C", "CPU temperature: 78\u00b0C", "High temperature", "vardle2.3", 3, false},
        {4, "en0", "Traffic reset (en0)", "Traffic counters reset", "vardle2.4", 4, false},
        {5, 8.5, "Battery low: 8.5%", "Battery is low", "vardle2.5", 5, false},
        {7, 1.0, "Load average: 1.00", "High load average", "vardle2.1", 0, false},
        {0, 1.0, "vardle2", "High load average", "vardle2.0", -1, false},
        {-3, "x", "vardle2", "High load average", "vardle2.-3", -1, false},
    };
    for (auto& c : cases) {
        machine.clearEvents();
        call(*core, "postGrowlNotify_ofType_withExtra_", {"the message", c.type, c.extra});
        auto posted = eventsNamed(machine, "notify");
        // Fatal, because the checks below read the first element.
        ASSERT_EQ(posted.size(), 1u) << c.type;
        EXPECT_EQ(posted[0]["title"].asString(), c.title) << c.type;
        EXPECT_EQ(posted[0]["name"].asString(), c.name) << c.type;
        EXPECT_EQ(posted[0]["identifier"].asString(), c.identifier) << c.type;
        EXPECT_EQ(posted[0]["context"].asInt(), c.context) << c.type;
        EXPECT_EQ(posted[0]["description"].asString(), "the message") << c.type;
        EXPECT_EQ(posted[0]["icon"].isNumber(), c.icon) << c.type;
    }
}

// The identifier is built from the type alone. The first and third posts share "vardle2.2" and so
// the id 1, though their message and value differ; the load alert between them gets the id 2.
TEST_F(AlertsTest, OnePostedWithTheSameIdentifierReplacesTheOneOnScreen) {
    auto core = load();
    call(*core, "postGrowlNotify_ofType_withExtra_", {"a", 2, 100});
    call(*core, "postGrowlNotify_ofType_withExtra_", {"b", 1, 3});
    call(*core, "postGrowlNotify_ofType_withExtra_", {"c", 2, 90});
    auto posted = eventsNamed(machine, "notify");
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0]["id"].asInt(), 1);
    EXPECT_EQ(posted[1]["id"].asInt(), 2);
    EXPECT_EQ(posted[2]["id"].asInt(), 1);
}

TEST_F(AlertsTest, WithoutTheModuleNothingIsPostedButChecksStillSample) {
    // Comes before the load, so the core starts on a bundle that lacks the module.
    machine.patch(json(R"({"bundle": {"frameworks": []}})"));
    auto core = load();
    EXPECT_TRUE(core->growlMissing());
    bool known = false;
    EXPECT_EQ(core->invoke("growlPresents", {}, known), ScriptValue(false));
    // The check itself does not ask for the module; only the posting does. Both thresholds are
    // crossed here, so the absence of events is due to the missing module and not to the figures.
    call(*core, "checkGrowlUpdates____", {1, 2000, 0, 0});
    call(*core, "postGrowlNotify_ofType_withExtra_", {"m", 1, 1});
    EXPECT_TRUE(eventsNamed(machine, "notify").empty());
    EXPECT_EQ(core->memory().getMemoryFree(), 1500);  // the memory check still refreshed
}

// The same core answers true and then false, so the state of the service has to be asked on each
// call and not remembered from the load.
TEST_F(AlertsTest, PresentOnlyWhileTheServiceRuns) {
    auto core = load();
    bool known = false;
    EXPECT_EQ(core->invoke("growlPresents", {}, known), ScriptValue(true));
    machine.patch(json(R"({"notifications": {"running": false}})"));
    EXPECT_EQ(core->invoke("growlPresents", {}, known), ScriptValue(false));
}

TEST_F(AlertsTest, RegistersTheWidgetWithItsFiveNotifications) {
    auto core = load();
    // No operation is called first: loading the core is enough to register, and it does so once.
    auto registration = eventsNamed(machine, "notification-registration");
    ASSERT_EQ(registration.size(), 1u);
    EXPECT_EQ(registration[0]["application"].asString(), "vardle2");
    EXPECT_FALSE(registration[0]["icon"].asBool());  // no Icon.png in the widget folder
    // Compared as dumped text, which fixes the order as well as the names; the order matters
    // because a posting picks its name by index.
    EXPECT_EQ(registration[0]["notifications"].dump(),
              R"(["High load average","Out of free memory","High temperature",)"
              R"("Traffic counters reset","Battery is low"])");
}

TEST_F(AlertsTest, AClickShowsTheAlertsViewAndBringsTheWidgetForward) {
    auto core = load();
    call(*core, "postGrowlNotify_ofType_withExtra_", {"m", 2, 100});
    // Drops whatever the load evaluated, so that only the click's script is left to compare.
    page.evaluated.clear();
    ASSERT_TRUE(machine.clickNotification(1));
    // A type 2 alert carries the context 1, and that number is what showWindow receives.
    EXPECT_EQ(page.evaluated, std::vector<std::string>{"skipOnShow = true; showWindow(1);"});
    EXPECT_EQ(page.notifications, std::vector<std::string>{"com.apple.dashboard.awake"});
    // Just one notification was posted, so there is no id 2 to click.
    EXPECT_FALSE(machine.clickNotification(2));
    // A core that is gone gets no click.
    core.reset();
    page.evaluated.clear();
    // The notification outlives the core and can still be clicked, but the click no longer reaches
    // the page.
    EXPECT_TRUE(machine.clickNotification(1));
    EXPECT_TRUE(page.evaluated.empty());
}

// The load threshold of 1 is below the load of 2.00 throughout, so only the enabled state decides
// whether a title appears. At 14 seconds after wake the check is still silent; one second more
// makes 15 and the alert is posted.
TEST_F(AlertsTest, ChecksDoNothingFromSleepUntilFifteenSecondsAfterWake) {
    auto core = load();
    ASSERT_TRUE(machine.deliverPower("will-sleep"));
    ASSERT_TRUE(machine.deliverPower("powered-on"));
    machine.advance(14);
    call(*core, "checkGrowlUpdates____", {1, 0, 0, 0});
    EXPECT_TRUE(titles().empty());
    machine.advance(1);
    call(*core, "checkGrowlUpdates____", {1, 0, 0, 0});
    EXPECT_EQ(titles(), std::vector<std::string>{"Load average: 2.00"});
    // A timer pending across a second sleep is not cancelled: it enables the alerts when it
    // falls due, and the second wake's timer does so again.
    ASSERT_TRUE(machine.deliverPower("powered-on"));
    // Ten of the second timer's fifteen seconds pass before the machine sleeps again. The
    // remaining five then bring it due during that sleep, which turns the alerts back on.
    machine.advance(10);
    ASSERT_TRUE(machine.deliverPower("will-sleep"));
    EXPECT_FALSE(vardleCore::growlEnabled());
    machine.advance(5);
    EXPECT_TRUE(vardleCore::growlEnabled());
}

// Calls the alert directly with a threshold of 80, so no sensor is needed. 85 degrees give 85 *
// 1.8 + 32 = 185 in Fahrenheit. The last case would be 176 in Fahrenheit, well above 80, and posts
// nothing because 80 is compared with 80 in Celsius.
TEST_F(AlertsTest, TemperatureTextFollowsThePagesUnitAndComparesInCelsius) {
    auto core = load();
    struct Case {
        std::optional<std::string> unit;
        float celsius;
        const char* title;
    } cases[] = {
        {"F", 85, "CPU temperature: 185\u00b0F"},
        {"C", 85, "CPU temperature: 85\u00b0C"},
        {std::nullopt, 85, "CPU temperature: 85\u00b0C"},  // a page without a unit
        {"F", 80, nullptr},                                // not above the threshold
    };
    for (auto& c : cases) {
        machine.clearEvents();
        // The recorder's reply when the alert evaluates the page's unit; no value stands for a
        // page that defines none.
        page.answer = c.unit;
        temperatureAlert(*core, 80, c.celsius);
        auto posted = eventsNamed(machine, "notify");
        if (!c.title) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0]["title"].asString(), c.title);
    }
}

TEST_F(AlertsTest, BatteryAlertOnlyWhileDischargingBelowTheThreshold) {
    auto core = load();
    struct Case {
        BatteryReading reading;
        const char* description;
    } cases[] = {
        {{8.5f, 750, 1}, "Your battery is running low, it will last for 12 minutes."},
        {{8.5f, 10, 1}, "Your battery is running low."},
        {{8.5f, 750, 2}, nullptr},   // charging
        {{10.0f, 750, 1}, nullptr},  // not below
    };
    for (auto& c : cases) {
        machine.clearEvents();
        batteryAlert(*core, 10, c.reading);
        auto posted = eventsNamed(machine, "notify");
        if (!c.description) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0]["title"].asString(), "Battery low: 8.5%");
        EXPECT_EQ(posted[0]["description"].asString(), c.description);
    }
}

// Goes through the whole check instead of handing over a reading: 85 of 1000 is 8.5 percent, below
// the threshold of 10, and the 12 minutes to empty must come back as 12 in the message. The other
// three thresholds are 0, so no other alert can mix in.
TEST_F(AlertsTest, TheBatteryCheckReadsTheBatterySamplerAfterARefresh) {
    auto core = load();
    machine.patch(json(R"({"registry": {"AppleSmartBattery": [{"CurrentCapacity": 85,
        "MaxCapacity": 1000, "DesignCapacity": 1000, "AvgTimeToEmpty": 12}]}})"));
    call(*core, "checkGrowlUpdates____", {0, 0, 0, 10});
    auto posted = eventsNamed(machine, "notify");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["title"].asString(), "Battery low: 8.5%");
    EXPECT_EQ(posted[0]["description"].asString(),
              "Your battery is running low, it will last for 12 minutes.");
    // A refresh that fails (the registry can't answer) makes no alert.
    machine.clearEvents();
    machine.patch(json(R"({"registry": {"AppleSmartBattery": "refused"}})"));
    // The earlier good reading would still cross the threshold, so silence shows that old battery
    // figures are not reused, unlike those of memory.
    call(*core, "checkGrowlUpdates____", {0, 0, 0, 10});
    EXPECT_TRUE(eventsNamed(machine, "notify").empty());
}

}  // namespace
}  // namespace vardle
