/*
 * Tests the update check against a described server: a test sets the answer, starts a check
 * through the script operation, advances the clock and reads which versions reached the page.
 * Answers arrive only as time advances, so a test can start a second check or destroy the core
 * while a request is still open. The text form of property-list values is tested on its own at the
 * end.
 */
#include "alerts/update_check.h"

#include <gtest/gtest.h>

#include "core/vardle_core.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using namespace vardle::testing;

// The %s is a marker that gets replaced as text, not a printf format.
const char* kPlist =
    R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><string>%s</string></plist>)";

// The text goes in unescaped, so it must not contain XML markup.
std::string plistOf(const std::string& text) {
    std::string out(kPlist);
    return out.replace(out.find("%s"), 2, text);
}

class UpdateCheckTest : public ::testing::Test {
  protected:
    TempHome home;
    // A server is set by default because a check without one sends no request.
    DescribedMachine machine{json(R"({"http": {"server": "http://updates.example"}})"),
                             home.path()};
    RecordingPage page;
    void SetUp() override { machine.platform().widgetLayer = &page; }
    std::unique_ptr<vardleCore> load() {
        return vardleCore::initWithWebView(machine.platform(), &page);
    }
    // The answer to every update request, in place of the one before.
    void answer(Json a) {
        // Patches merge into the description, so the old answers are removed first; otherwise a
        // status or delay from an earlier answer would linger in the next.
        machine.patch(json(R"({"http": {"answers": null}})"));
        Json answers(Json::Object{{"/legacy/vardle2.xml", std::move(a)}});
        machine.patch(Json(Json::Object{{"http", Json::Object{{"answers", answers}}}}));
    }
    std::vector<std::string> versionsReceived() {
        std::vector<std::string> out;
        // The version is the only element of a list that is itself the call's first argument,
        // hence the two steps of indexing.
        for (auto& [name, args] : page.calls)
            if (name == "checkNewVersion") out.push_back(args.at(0).array().at(0).string());
        return out;
    }
    void check(vardleCore& core) {
        bool known = false;
        ScriptValue r = core.invoke("checkForUpdates", {}, known);
        ASSERT_TRUE(known);
        // The operation answers with an empty list however the request turns out, so this holds
        // for failing checks as well.
        EXPECT_TRUE(r.isArray() && r.array().empty());
    }
};

TEST_F(UpdateCheckTest, HandsThePageTheVersionTextOrTheFallback) {
    auto core = load();
    // The pieces are cut at 60, inside the opening string tag and before the text, so the two
    // halves fit though they come from different versions. The last body holds as many letters as
    // the cap allows, and its markup takes it over. The bytes c3 28 fail as UTF-8 because 28 can't
    // continue a sequence begun by c3.
    struct Case {
        Json answer;
        const char* version;
    } cases[] = {
        {Json::Object{{"body", plistOf("1.97")}}, "1.97"},
        {Json::Object{{"body", plistOf("2.0 'beta' \"b\"\n")}}, "2.0 'beta' \"b\"\n"},
        {Json::Object{{"body", ""}}, "?.?"},
        {Json::Object{{"body", "<html>not a property list</html>"}}, "?.?"},
        {Json::Object{{"bodyHex", "c328"}}, "?.?"},  // not UTF-8
        {Json::Object{{"body", R"(<plist version="1.0"><integer>3</integer></plist>)"}}, "3"},
        {Json::Object{
             {"pieces", Json::Array{plistOf("1.").substr(0, 60), plistOf("1.98").substr(60)}}},
         "1.98"},
        {Json::Object{{"body", plistOf(std::string(UpdateChecks::kBodyCap, 'x'))}}, "?.?"},
    };
    for (auto& c : cases) {
        page.calls.clear();
        answer(c.answer);
        check(*core);
        machine.advance(1);
        EXPECT_EQ(versionsReceived(), std::vector<std::string>{c.version}) << c.answer.dump();
    }
}

TEST_F(UpdateCheckTest, EachRequestHasItsOwnAddressAndBuffer) {
    auto core = load();
    answer(Json::Object{
        {"pieces", Json::Array{plistOf("1.97").substr(0, 70), plistOf("1.97").substr(70)}},
        {"delay", 0.5}});
    check(*core);
    machine.advance(0.25);
    check(*core);  // started before the first has finished
    machine.advance(1);
    EXPECT_EQ(versionsReceived(), (std::vector<std::string>{"1.97", "1.97"}));
    auto requests = eventsNamed(machine, "http");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["url"].asString().rfind("http://updates.example:80/legacy/vardle2.xml"
                                                  "?hash=1800000000.",
                                                  0),
              0u);
    // The hash is the clock's time with its fraction, so a quarter of a second between the checks
    // is enough to make the addresses differ.
    EXPECT_NE(requests[0]["url"], requests[1]["url"]);
    EXPECT_EQ(requests[0]["timeout"].asDouble(), 10);
}

TEST_F(UpdateCheckTest, NothingHappensOnFailureWithoutAServerOrAfterTheCoreIsGone) {
    auto core = load();
    answer(Json::Object{{"fails", true}});
    check(*core);
    // An error answer is a failure too, whatever its body holds.
    for (int status : {500, 404, 302, 100}) {
        // Each body holds a valid version, so only the status, outside 200 to 299, can keep it
        // from the page.
        answer(Json::Object{{"status", status}, {"body", plistOf("1.97")}});
        check(*core);
    }
    answer(Json::Object{{"body", plistOf("1.97")}, {"delay", 30}});  // past the time-out
    check(*core);
    // Long enough to pass both the time-out of 10 seconds and the delay of 30, so a late answer
    // would show up here.
    machine.advance(40);
    EXPECT_TRUE(versionsReceived().empty());

    answer(Json::Object{{"body", plistOf("1.97")}, {"delay", 1}});
    check(*core);
    // Destroying the core cancels the open request; the answer due after 1 second then finds
    // nobody to call.
    core.reset();  // with the check in flight
    machine.advance(5);
    EXPECT_TRUE(versionsReceived().empty());

    machine.patch(json(R"({"http": {"server": null}})"));
    core = load();
    // Removes the requests recorded earlier in this test, which would otherwise fail the check for
    // none.
    machine.clearEvents();
    check(*core);
    EXPECT_TRUE(eventsNamed(machine, "http").empty());
}

TEST(PlistText, GivesEveryKindItsTextForm) {
    EXPECT_EQ(plistText(PlistValue("1.97")), "1.97");
    EXPECT_EQ(plistText(PlistValue(int64_t{42})), "42");
    EXPECT_EQ(plistText(PlistValue(2.5)), "2.5");
    EXPECT_EQ(plistText(PlistValue(true)), "1");
    EXPECT_EQ(plistText(PlistValue(PlistValue::Array{PlistValue("a"), PlistValue(int64_t{2})})),
              "(a, 2)");
    // Each pair ends with a semicolon and a space, the last one included, which explains the space
    // before the brace.
    EXPECT_EQ(plistText(PlistValue(PlistValue::Dictionary{{"version", PlistValue("1.97")}})),
              "{version = 1.97; }");
}

}  // namespace
}  // namespace vardle
