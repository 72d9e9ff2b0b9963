/*
 * Takes settings through save and load in a temporary home. The first test follows sound sets to
 * the file and back, the second offers sets with one fault each over a good file, and the third
 * damages the file or blocks its folder. Refusals are judged by the field they name and by the
 * file's unchanged text, not by their wording.
 */
#include "host/widget_settings.h"

#include <gtest/gtest.h>

#include "platform/posix_files.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {
using testing::json;
using testing::TempHome;

// Uses every member a set may have, with a battery alert of 0 (off) and panels out of their usual
// order, which must survive the round trip.
const char* kSound = R"({"alerts": {"load": 2.5, "memory": 200, "temperature": 85, "battery": 0},
  "unit": "F", "interval": 5, "panels": ["sensors", "processor"], "log": true, "sound": "bell"})";

TEST(WidgetSettings, ASoundSetIsKeptAndReadBackAsWritten) {
    TempHome home;
    // Neither config nor vardle exists yet, so the save has to make both.
    std::string file = home / "config/vardle/settings.json";
    EXPECT_EQ(loadWidgetSettings(file), Json(Json::Object{}));  // nothing kept yet
    Json saved = saveWidgetSettings(file, json(kSound));
    EXPECT_EQ(saved["ok"], Json(true)) << saved.dump();
    EXPECT_EQ(loadWidgetSettings(file), json(kSound));
    // A part of a set is a set: what it leaves out reads as the page's defaults.
    EXPECT_EQ(saveWidgetSettings(file, json(R"({"unit": "C"})"))["ok"], Json(true));
    // A save replaces the set and doesn't merge: the interval, panels and the rest of kSound are
    // gone.
    EXPECT_EQ(loadWidgetSettings(file), json(R"({"unit": "C"})"));
}

TEST(WidgetSettings, EachBadValueIsRefusedByItsFieldAndTheFileStaysAsItWas) {
    TempHome home;
    std::string file = home / "settings.json";
    ASSERT_EQ(saveWidgetSettings(file, json(kSound))["ok"], Json(true));
    auto before = PosixFiles::readLimited(file, 1 << 16);
    struct Case {
        const char* set;
        const char* field;
    } cases[] = {
        {R"({"alerts": {"load": -1}})", "alerts.load"},
        {R"({"alerts": {"load": "2"}})", "alerts.load"},
        {R"({"alerts": {"memory": 1e12}})", "alerts.memory"},
        {R"({"alerts": {"temperature": 151}})", "alerts.temperature"},
        {R"({"alerts": {"battery": 101}})", "alerts.battery"},
        {R"({"alerts": {"battery": null}})", "alerts.battery"},
        {R"({"alerts": {"fans": 1}})", "alerts.fans"},
        {R"({"alerts": 3})", "alerts"},
        {R"({"unit": "K"})", "unit"},
        {R"({"interval": 0})", "interval"},
        {R"({"interval": 1.5})", "interval"},
        {R"({"panels": ["processor", "processor"]})", "panels"},
        {R"({"panels": ["desktop"]})", "panels"},
        {R"({"panels": "processor"})", "panels"},
        {R"({"log": 1})", "log"},
        {R"({"sound": "../../bin/sh"})", "sound"},
        {R"({"sound": ".."})", "sound"},
        {R"({"colour": "red"})", "colour"},
        {R"([1])", ""},
    };
    for (auto& c : cases) {
        // A sound value beside the bad one is not saved either: all or nothing.
        Json set = json(c.set);
        // Adds a good unit where the set has none. {"unit": "K"} keeps its bad one, and the array
        // [1] can't take a member.
        if (set.isObject() && !set.has("unit")) set.set("unit", "C");
        Json answer = saveWidgetSettings(file, set);
        EXPECT_FALSE(answer.has("ok")) << c.set;
        EXPECT_TRUE(answer["errors"].has(c.field)) << c.set << " answered " << answer.dump();
        // Exactly one error: the added unit must pass, and a fault such as {"alerts": 3} must not
        // be reported twice.
        EXPECT_EQ(answer["errors"].asObject().size(), 1u) << c.set << " answered " << answer.dump();
        EXPECT_EQ(PosixFiles::readLimited(file, 1 << 16), before) << c.set;
    }
}

TEST(WidgetSettings, ADamagedFileGivesNoSettingsAndAnUnwritableFolderAnError) {
    TempHome home;
    // Three kinds of damage: text that doesn't parse, an object with a bad value, and JSON that
    // isn't an object.
    for (const char* text : {"{", R"({"unit": "K"})", "[]"}) {
        ASSERT_TRUE(PosixFiles("").write(home / "settings.json", text, false));
        EXPECT_EQ(loadWidgetSettings(home / "settings.json"), Json(Json::Object{})) << text;
    }
    // A regular file stands where a folder is needed, so making "plain/vardle" fails even for
    // root, whom permission bits wouldn't stop.
    ASSERT_TRUE(PosixFiles("").write(home / "plain", "a file", false));
    Json answer = saveWidgetSettings(home / "plain/vardle/settings.json", json(kSound));
    EXPECT_TRUE(answer["errors"].has("")) << answer.dump();
}

}  // namespace
}  // namespace vardle
