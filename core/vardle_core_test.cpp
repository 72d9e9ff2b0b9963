#include "core/vardle_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "core/operations.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using namespace vardle::testing;

class CoreTest : public ::testing::Test {
  protected:
    TempHome home;
    DescribedMachine machine{json(R"({
        "bundle": {"identifier": "org.vardle.vardleCore",
                   "path": "/opt/widgets/vardleCore.bundle"},
        "workspace": {"applications": ["/opt/widgets/Olvarin.app"]},
        "host": {"vm": {"free": 256000, "active": 256000, "inactive": 0, "wired": 0}}
    })"),
                             home.path()};
    RecordingPage page;
    PosixFiles files{""};

    void SetUp() override { machine.platform().widgetLayer = &page; }
    std::unique_ptr<vardleCore> load() {
        return vardleCore::initWithWebView(machine.platform(), &page);
    }
    ScriptValue call(vardleCore& core, std::string_view name, ScriptValue::Array args = {}) {
        bool known = false;
        ScriptValue r = core.invoke(name, args, known);
        EXPECT_TRUE(known) << name;
        return r;
    }
};

TEST_F(CoreTest, LoadsInOrderAndOpensTheInstallerBesideTheBundle) {
    auto core = load();
    std::vector<std::string> names;
    for (auto& e : machine.events()) names.push_back(e["event"].asString());
    // The samplers come up after the load line; the storage sampler asks for the disk images.
    EXPECT_EQ(names, (std::vector<std::string>{"log", "spawn", "open", "load-framework", "log",
                                               "power-connection"}));
    EXPECT_EQ(machine.events()[0]["text"].asString(), "vardleCore loaded (Version 1.96)");
    EXPECT_EQ(machine.events()[1]["tool"].asString(), "disk-images");
    EXPECT_EQ(machine.events()[2]["path"].asString(), "/opt/widgets/Olvarin.app");
    EXPECT_EQ(machine.events()[3]["path"].asString(),
              "/opt/widgets/vardleCore.bundle/Contents/Frameworks/Growl.framework");
    EXPECT_EQ(machine.events()[4]["text"].asString(), "Could not load Growl.framework for vardle2");
    EXPECT_TRUE(core->growlMissing());
    EXPECT_TRUE(vardleCore::growlEnabled());
    EXPECT_TRUE(eventsNamed(machine, "stdout").empty());
}

TEST_F(CoreTest, LoadsTheNotificationFrameworkWhenTheBundleHasIt) {
    machine.patch(json(R"({"bundle": {"frameworks": ["Growl.framework"]}})"));
    auto core = load();
    EXPECT_FALSE(core->growlMissing());
    EXPECT_TRUE(eventsNamed(machine, "log").size() == 1);
}

TEST_F(CoreTest, PreparesTheCacheFolders) {
    std::string caches = home / "Library/Caches/vardle2";
    std::string support = home / "Library/Application Support/vardle2";
    struct Case {
        const char* what;
        std::function<void()> before;
    } cases[] = {
        {"a fresh home", [] {}},
        {"folders with files",
         [&] {
             ASSERT_TRUE(system(("mkdir -p '" + caches + "/Icons/Disks' '" + support +
                                 "/Caches/deep' && touch '" + caches + "/Icons/app.tiff' '" +
                                 caches + "/Icons/Disks/old.tiff' '" + support +
                                 "/Caches/deep/x' '" + support + "/keep.txt'")
                                    .c_str()) == 0);
         }},
        {"a plain file where the disk folder belongs",
         [&] {
             ASSERT_TRUE(
                 system(("mkdir -p '" + caches + "/Icons' && touch '" + caches + "/Icons/Disks'")
                            .c_str()) == 0);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        files.removeTree(home / "Library");
        c.before();
        auto core = load();
        EXPECT_TRUE(files.isDirectory(caches + "/Icons"));
        EXPECT_TRUE(files.isDirectory(caches + "/Icons/Disks"));
        EXPECT_FALSE(files.exists(caches + "/Icons/Disks/old.tiff"));
        EXPECT_FALSE(files.exists(support + "/Caches"));
        if (std::string(c.what) == "folders with files") {
            EXPECT_TRUE(files.exists(caches + "/Icons/app.tiff"));
            EXPECT_TRUE(files.exists(support + "/keep.txt"));
        }
    }
}

TEST_F(CoreTest, WorksWithoutPowerEventsWhenRegistrationFails) {
    machine.patch(json(R"({"power": {"available": false}})"));
    auto core = load();
    auto out = eventsNamed(machine, "stdout");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["text"].asString(), "IORegisterForSystemPower failed");
    EXPECT_EQ(vardleCore::rootPort(), 0u);
    EXPECT_EQ(call(*core, "updateMemory_", {true}).array().at(0), ScriptValue("0.98G"));
    machine.clearEvents();
    core.reset();
    EXPECT_TRUE(eventsNamed(machine, "power-connection").empty());  // nothing to undo
}

TEST_F(CoreTest, SharesOnePowerConnectionAmongCoresAndClosesItWithTheLast) {
    auto first = load();
    auto second = load();
    EXPECT_EQ(eventsNamed(machine, "power-connection").size(), 1u);
    uint32_t port = vardleCore::rootPort();
    EXPECT_NE(port, 0u);
    first.reset();
    EXPECT_EQ(vardleCore::rootPort(), port);
    EXPECT_EQ(eventsNamed(machine, "power-connection").size(), 1u);
    // The survivor still acknowledges sleep on the open connection.
    machine.deliverPower("will-sleep");
    EXPECT_EQ(eventsNamed(machine, "power-allowed").size(), 1u);
    second.reset();
    auto connection = eventsNamed(machine, "power-connection");
    ASSERT_EQ(connection.size(), 2u);
    EXPECT_EQ(connection[1]["open"].asInt(), 0);
    EXPECT_EQ(vardleCore::rootPort(), 0u);
}

TEST_F(CoreTest, PausesAlertsFromSleepUntilFifteenSecondsAfterWake) {
    auto core = load();
    struct Step {
        const char* action;  // a power message, or "+N" seconds
        bool enabled;
    } steps[] = {{"can-sleep", false},  {"+100", false},          {"powered-on", false},
                 {"+14.9", false},      {"+0.1", true},           {"will-not-sleep", true},
                 {"will-sleep", false}, {"will-power-on", false}, {"powered-on", false},
                 {"+15", true},         {"powered-on", true},     {"+15", true}};
    for (auto& s : steps) {
        std::string a = s.action;
        if (a[0] == '+')
            machine.advance(std::stod(a.substr(1)));
        else
            ASSERT_TRUE(machine.deliverPower(a));
        EXPECT_EQ(vardleCore::growlEnabled(), s.enabled) << a;
    }
    EXPECT_EQ(eventsNamed(machine, "power-allowed").size(), 2u);
}

TEST_F(CoreTest, PageCannotRunTheCoresLifeOperations) {
    auto core = load();
    machine.clearEvents();
    for (const char* name : {"init", "initWithWebView_", "dealloc", "windowScriptObjectAvailable_"})
        EXPECT_TRUE(call(*core, name, {ScriptValue(1)}).isUndefined()) << name;
    EXPECT_TRUE(machine.events().empty());
    EXPECT_TRUE(page.published.empty());
    EXPECT_EQ(call(*core, "updateMemory_", {false}).array().size(), 11u);
}

TEST_F(CoreTest, PublishesItselfAndHidesItsFields) {
    auto core = load();
    core->windowScriptObjectAvailable(page);
    EXPECT_EQ(page.published["vardleCore"], core.get());
    for (const char* name : {"updateMemory_", "checkGrowlUpdates____", "anything"})
        EXPECT_FALSE(core->isSelectorExcluded(name));
    for (const char* field : {"processorCount", "memory", "webViewObject"})
        EXPECT_TRUE(core->isKeyExcluded(field));
    bool known = true;
    EXPECT_TRUE(core->invoke("processorCount", {}, known).isUndefined());
    EXPECT_FALSE(known);
}

TEST_F(CoreTest, FinishInitDefinesTheEvaluatorOnlyWithAWebView) {
    vardleCore bare(machine.platform());
    call(bare, "finishInit");
    EXPECT_TRUE(page.evaluated.empty());
    auto core = load();
    call(*core, "finishInit");
    EXPECT_EQ(page.evaluated,
              std::vector<std::string>{"var blaBlaHOAsidj = function (xxx) { eval(xxx); }"});
}

// What an answer must look like whatever the page passed: the operation's own failure rule.
bool stringsOnly(const ScriptValue& v, size_t count) {
    if (!v.isArray() || v.array().size() != count) return false;
    for (auto& e : v.array())
        if (!e.isString()) return false;
    return true;
}

const std::map<std::string_view, std::function<bool(const ScriptValue&)>>& answerRules() {
    static const std::map<std::string_view, std::function<bool(const ScriptValue&)>> rules = {
        {"init", &ScriptValue::isUndefined},
        {"initWithWebView_", &ScriptValue::isUndefined},
        {"dealloc", &ScriptValue::isUndefined},
        {"windowScriptObjectAvailable_", &ScriptValue::isUndefined},
        {"finishInit", &ScriptValue::isUndefined},
        {"takeProcessesList_", &ScriptValue::isUndefined},
        {"updateMemory_", [](const ScriptValue& v) { return stringsOnly(v, 11); }},
        {"updateProcessor_", [](const ScriptValue& v) { return stringsOnly(v, 11); }},
        {"formatNumber_", [](const ScriptValue& v) { return stringsOnly(v, 2); }},
        {"getOneAfterDot_", &ScriptValue::isString},
        {"isUserIdle", &ScriptValue::isBool},
        {"askForProcessesListWithSort_", &ScriptValue::isBool},
        {"getProcessorCount",
         [](const ScriptValue& v) { return v.isInteger() && v.number() >= 0 && v.number() <= 2; }},
        {"getAllProcessorsUsage", &ScriptValue::isArray},
        {"getUptimeSeconds", [](const ScriptValue& v) { return v.isInteger() && v.number() >= 0; }},
        {"getProcessCommand_", [](const ScriptValue& v) { return stringsOnly(v, 2); }},
        {"getMemoryAmounts",
         [](const ScriptValue& v) {
             if (!v.isArray() || v.array().size() != 5) return false;
             for (auto& e : v.array())
                 if (!e.isInteger() || e.number() < 0) return false;
             return true;
         }},
        {"getVolumeBlocks",
         [](const ScriptValue& v) {
             if (!v.isArray()) return false;
             for (auto& e : v.array()) {
                 if (!e.isArray() || e.array().size() != 4 || !e.array()[0].isString())
                     return false;
                 auto& a = e.array();
                 // df's figures: every free block at least what the user may write, neither
                 // beyond the total.
                 if (!a[1].isDouble() || !a[2].isDouble() || !a[3].isDouble() ||
                     a[3].number() > a[2].number() || a[2].number() > a[1].number())
                     return false;
             }
             return true;
         }},
        {"updateStorage",
         [](const ScriptValue& v) {
             if (!v.isArray()) return false;
             for (auto& e : v.array()) {
                 if (!e.isArray() || e.array().size() != 6) return false;
                 auto& a = e.array();
                 if (!a[0].isString() || !a[1].isDouble() || !a[2].isDouble() || !a[3].isString() ||
                     !a[4].isString() || !a[5].isString())
                     return false;
             }
             return true;
         }},
        {"pathToDiskIcon_", &ScriptValue::isString},
        {"mountUnmountDevice_", &ScriptValue::isUndefined},
        {"wallpaperPicture",
         [](const ScriptValue& v) {
             return v == ScriptValue("nopicture") ||
                    (v.isString() && v.string().rfind("file:///", 0) == 0);
         }},
        {"pathToApplicationIcon_",
         [](const ScriptValue& v) {
             return v == ScriptValue("Images/extraAppButton.png") ||
                    v == ScriptValue("extraAppIcon.png");
         }},
        {"pathToAppIconForPID_",
         [](const ScriptValue& v) {
             return v == ScriptValue("x") || (v.isString() && v.string().rfind('/', 0) == 0);
         }},
        {"launchAppWithName_", &ScriptValue::isBool},
        {"playSoundNamed_", &ScriptValue::isBool},
        {"writeToLog_openLogFile_", &ScriptValue::isBool},
        {"updateNetwork_", &ScriptValue::isArray},
        {"getMainIPAddress", [](const ScriptValue& v) { return stringsOnly(v, 2); }},
        {"updateAirport",
         [](const ScriptValue& v) {
             return v.isArray() && v.array().size() == 4 && v.array()[0].isBool() &&
                    v.array()[1].isBool() && v.array()[2].isFloat() && v.array()[3].isString();
         }},
        {"powerAirport__", &ScriptValue::isBool},
        {"updateBluetooth",
         [](const ScriptValue& v) {
             return v.isArray() && v.array().size() == 4 && v.array()[2].isBool() &&
                    v.array()[3].isInteger();
         }},
        {"bluetoothPower", &ScriptValue::isBool},
        {"bluetoothDiscoverable", &ScriptValue::isBool},
        {"setBluetoothPower_", &ScriptValue::isBool},
        {"setBluetoothDiscoverable_", &ScriptValue::isUndefined},
        {"checkGrowlUpdates____", &ScriptValue::isUndefined},
        {"postGrowlNotify_ofType_withExtra_", &ScriptValue::isUndefined},
        {"growlPresents", &ScriptValue::isBool},
        {"checkForUpdates", [](const ScriptValue& v) { return v.isArray() && v.array().empty(); }},
        {"registrationDictionaryForGrowl", &ScriptValue::isArray},
        {"growlNotificationWasClicked_", &ScriptValue::isUndefined},
        {"updateBattery",
         [](const ScriptValue& v) {
             if (!v.isArray() || v.array().size() != 8) return false;
             const auto& a = v.array();
             return a[0].isFloat() && a[1].isInteger() && a[2].isString() && a[3].isInteger() &&
                    a[4].isFloat() && a[5].isFloat() && a[6].isFloat() && a[7].isString();
         }},
        {"updateSensors_andFans_",
         [](const ScriptValue& v) {
             // Ten texts and the fan speed, a whole number, at position 8.
             if (!v.isArray() || v.array().size() != 11 || !v.array()[8].isInteger()) return false;
             for (size_t i = 0; i < 11; ++i)
                 if (i != 8 && !v.array()[i].isString()) return false;
             return true;
         }},
    };
    return rules;
}

TEST_F(CoreTest, AnswersAnyArgumentsByTheOperationsFailureRule) {
    auto core = load();
    std::vector<ScriptValue::Array> odd = {
        {},
        {ScriptValue(NAN)},
        {ScriptValue(HUGE_VAL), ScriptValue(1), ScriptValue(2)},
        {ScriptValue(std::string(100000, 'x'))},
        {ScriptValue("\xff\xfe")},
        {ScriptValue(ScriptValue::Array{ScriptValue(), ScriptValue(Null{})})},
    };
    for (auto name : operationNames()) {
        auto rule = answerRules().find(name);
        ASSERT_NE(rule, answerRules().end())
            << name << ": give the operation's answer rule in answerRules()";
        for (auto& args : odd) {
            bool known = false;
            ScriptValue answer = core->invoke(name, args, known);
            EXPECT_TRUE(known) << name;
            EXPECT_TRUE(rule->second(answer)) << name << " answered " << answer.toJson().dump();
        }
    }
}

}  // namespace
}  // namespace vardle
