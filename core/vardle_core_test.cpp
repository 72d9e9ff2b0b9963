/*
 * Runs whole cores against a described machine that records what they do, with a temporary home
 * and a page that records its calls. Tests load a core, act on it and compare the recorded events,
 * files or answers with what is expected. A patch to the machine comes before the load that should
 * see it. The last test puts odd arguments to each registered operation.
 */
#include "core/vardle_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/operations.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using namespace vardle::testing;

// The order of the members counts: machine takes the path of home, so home comes first. A core
// loaded in a test body is gone before both, which it needs, as it refers to the machine's
// platform.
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
    // Fails the test when the core doesn't know the name, so a misspelt operation can't pass for
    // an undefined answer.
    ScriptValue call(vardleCore& core, std::string_view name, ScriptValue::Array args = {}) {
        bool known = false;
        ScriptValue r = core.invoke(name, args, known);
        EXPECT_TRUE(known) << name;
        return r;
    }
};

// This machine describes no notification module, so the load takes the failure path and logs
// twice.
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
    // A single log event means the load line alone, without the line for a failed module.
    EXPECT_TRUE(eventsNamed(machine, "log").size() == 1);
}

// Each case loads over a different starting state and must end with the same folders.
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
        // Without this a case would start from the folders that the one before it left.
        files.removeTree(home / "Library");
        c.before();
        auto core = load();
        EXPECT_TRUE(files.isDirectory(caches + "/Icons"));
        EXPECT_TRUE(files.isDirectory(caches + "/Icons/Disks"));
        // The disk icons are cleared at each load, while app.tiff, one level up, is kept.
        EXPECT_FALSE(files.exists(caches + "/Icons/Disks/old.tiff"));
        EXPECT_FALSE(files.exists(support + "/Caches"));
        if (std::string(c.what) == "folders with files") {
            EXPECT_TRUE(files.exists(caches + "/Icons/app.tiff"));
            EXPECT_TRUE(files.exists(support + "/keep.txt"));
        }
    }
}

// Without a connection the core isn't counted as a user, so its teardown has none to close.
TEST_F(CoreTest, WorksWithoutPowerEventsWhenRegistrationFails) {
    machine.patch(json(R"({"power": {"available": false}})"));
    auto core = load();
    auto out = eventsNamed(machine, "stdout");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["text"].asString(), "IORegisterForSystemPower failed");
    EXPECT_EQ(vardleCore::rootPort(), 0u);
    EXPECT_EQ(call(*core, "updateMemory_", {true}).array().at(0), ScriptValue("0.98G"));
    // Drops the events of the load, so that only those of the teardown are looked at.
    machine.clearEvents();
    core.reset();
    EXPECT_TRUE(eventsNamed(machine, "power-connection").empty());  // nothing to undo
}

// The user count is 2 with both cores loaded, then 1, then 0; the events show one opening and one
// closing in all.
TEST_F(CoreTest, SharesOnePowerConnectionAmongCoresAndClosesItWithTheLast) {
    auto first = load();
    auto second = load();
    EXPECT_EQ(eventsNamed(machine, "power-connection").size(), 1u);
    uint32_t port = vardleCore::rootPort();
    EXPECT_NE(port, 0u);
    first.reset();
    // Same port and still one event: the first teardown closed nothing.
    EXPECT_EQ(vardleCore::rootPort(), port);
    EXPECT_EQ(eventsNamed(machine, "power-connection").size(), 1u);
    // The survivor still acknowledges sleep on the open connection.
    machine.deliverPower("will-sleep");
    // One answer, not two: the first core's notifier went with it.
    EXPECT_EQ(eventsNamed(machine, "power-allowed").size(), 1u);
    second.reset();
    auto connection = eventsNamed(machine, "power-connection");
    ASSERT_EQ(connection.size(), 2u);
    EXPECT_EQ(connection[1]["open"].asInt(), 0);
    EXPECT_EQ(vardleCore::rootPort(), 0u);
}

// Time alone brings nothing back: 100 seconds after can-sleep the alerts are still off. The wait
// starts at powered-on, and 14.9 and 0.1 seconds complete it. The will-not-sleep and will-power-on
// messages leave the flag as it was.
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
    // The answered messages are can-sleep and will-sleep, which the steps send once each.
    EXPECT_EQ(eventsNamed(machine, "power-allowed").size(), 2u);
}

// The core knows these names, or call would fail, yet they answer undefined and leave no event and
// no published object.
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
    // Starts as true, so that the last check proves invoke cleared it.
    bool known = true;
    EXPECT_TRUE(core->invoke("processorCount", {}, known).isUndefined());
    EXPECT_FALSE(known);
}

TEST_F(CoreTest, FinishInitDefinesTheEvaluatorOnlyWithAWebView) {
    // Made by the constructor alone, so it has no web view, although the platform knows the page.
    vardleCore bare(machine.platform());
    call(bare, "finishInit");
    EXPECT_TRUE(page.evaluated.empty());
    auto core = load();
    call(*core, "finishInit");
    EXPECT_EQ(page.evaluated,
              std::vector<std::string>{"var blaBlaHOAsidj = function (xxx) { eval(xxx); }"});
}

// Walks the registered operations, so a new one is covered without a change here, provided it
// brings its own answer rule. The same core takes all the calls in turn, so state left by one
// operation is there for the next.
TEST_F(CoreTest, AnswersAnyArgumentsByTheOperationsFailureRule) {
    auto core = load();
    // Covers missing arguments, non-finite numbers, a very long text, bytes that aren't valid
    // UTF-8, and an array holding just undefined and null.
    std::vector<ScriptValue::Array> odd = {
        {},
        {ScriptValue(NAN)},
        {ScriptValue(HUGE_VAL), ScriptValue(1), ScriptValue(2)},
        {ScriptValue(std::string(100000, 'x'))},
        {ScriptValue("\xff\xfe")},
        {ScriptValue(ScriptValue::Array{ScriptValue(), ScriptValue(Null{})})},
    };
    for (auto name : operationNames()) {
        const Operation* op = findOperation(name);
        ASSERT_TRUE(op) << name;
        ASSERT_TRUE(op->answers) << name << ": give the operation's answer rule beside it";
        for (auto& args : odd) {
            bool known = false;
            ScriptValue answer = core->invoke(name, args, known);
            EXPECT_TRUE(known) << name;
            EXPECT_TRUE(op->answers(answer)) << name << " answered " << answer.toJson().dump();
        }
    }
}

}  // namespace
}  // namespace vardle
