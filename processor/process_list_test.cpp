/*
 * Checks the process list in two stages: the text functions on hand-written tool output, then
 * whole requests through the core on a described machine. In the second stage time moves when a
 * test calls advance, so a test can look at the page before and after a delivery is due. A
 * recording page stands in for the real one and keeps the calls it receives, in order.
 */
#include "processor/process_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/vardle_core.h"
#include "platform/machine/described_machine.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

// Knows no application, so the names in the list come from the tool's lines.
auto noApplications = [](int64_t) -> std::optional<std::string> { return std::nullopt; };

// Takes the first element of each entry, which lets a test compare names and order in one step.
std::vector<std::string> names(const ScriptValue::Array& list) {
    std::vector<std::string> out;
    for (auto& e : list) out.push_back(e.array()[0].string());
    return out;
}

TEST(ProcessList, ParsesEntriesAndSkipsHeaderOwnProcessAndTheCommandsOwnTools) {
    const char* output =
        "  1.0   2   3 header\n"  // a header that happens to start with numbers
        " 12.5 301 20480 /usr/bin/spinner --fast\n"
        "  3.0 4242 999 vardle-host\n"  // the plug-in's own process
        "  0.5 77 10 sh\n"
        "  0.5 78 10 /bin/ps\n"
        "  0.5 79 10 head\n"
        "  0.4 80 nope\n"     // no resident size
        "  x 81 12 broken\n"  // no percentage
        "  0.3 82 12   Web Content  \n"
        "  0.2 83 12 \n";  // the name may be empty
    // 4242 is the pid of the vardle-host line, which therefore has to be missing from the result.
    auto list = parseProcessList(output, 4242, noApplications);
    ASSERT_TRUE(list);
    // Left are pids 301, 82 and 83; the other lines each fail one rule, and the header would pass
    // as an entry if it weren't dropped by position.
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0], ScriptValue(ScriptValue::Array{"spinner", 12.5f, 301, 20480}));
    // "Web Content" ends at its first blank, and the line without a command still gives an entry.
    EXPECT_EQ(names(*list), (std::vector<std::string>{"spinner", "Web", ""}));
}

TEST(ProcessList, DeliversAtMostTwelveFromTheFirstTwentyLines) {
    std::string output = "%CPU PID RSS COMMAND\n";
    for (int i = 0; i < 30; ++i)
        output += "1.0 " + std::to_string(100 + i) + " 10 p" + std::to_string(i) + "\n";
    // The cut leaves 19 of the 30 processes, more than the list takes, so it is the limit of 12
    // that ends it at p11.
    auto list = parseProcessList(firstLines(output, kProcessListLines), 1, noApplications);
    ASSERT_EQ(list->size(), 12u);
    EXPECT_EQ(names(*list).back(), "p11");
    // The cut keeps 20 whole lines: a header and 19 processes.
    std::string_view head = firstLines(output, 20);
    EXPECT_EQ(std::count(head.begin(), head.end(), '\n'), 20);
    EXPECT_EQ(head.back(), '\n');
    // Asking for more lines than there are gives the text unchanged, without a line feed added.
    EXPECT_EQ(firstLines("a\nb", 5), "a\nb");
}

TEST(ProcessList, NamesDesktopApplicationsByTheirApplicationName) {
    auto apps = [](int64_t pid) -> std::optional<std::string> {
        if (pid == 10) return "Weather DashboardClient";
        if (pid == 11) return "DashboardClient";
        if (pid == 12) return "Text Editor";
        return std::nullopt;
    };
    auto list = parseProcessList("h\n1 10 1 x\n1 11 1 y\n1 12 1 /usr/bin/gedit\n", 0, apps);
    // Application names aren't cut at a blank as the tool's commands are: "Text Editor" stays
    // whole, and "Weather " keeps the blank that stood before the removed part.
    EXPECT_EQ(names(*list), (std::vector<std::string>{"Weather ", "", "Text Editor"}));
}

TEST(ProcessList, CommandOfAPidGivesItsLineAndApplicationOrEmptyTexts) {
    vardle::testing::TempHome home;
    DescribedMachine machine{
        vardle::testing::json(R"({"processes": {"commands": {"12": "/usr/bin/gedit --new x"},
                                                      "applications": {"12": "Text Editor"}}})"),
        home.path()};
    // Pid 12 is the one process described; both lookups come back without a value for 13.
    Processes& p = *machine.platform().processes;
    auto pair = [](const char* a, const char* b) {
        return ScriptValue::Array{ScriptValue(a), ScriptValue(b)};
    };
    EXPECT_EQ(processCommand(p, 12), pair("/usr/bin/gedit --new x", "Text Editor"));
    EXPECT_EQ(processCommand(p, 13), pair("", ""));
    EXPECT_EQ(processCommand(p, 0), pair("", ""));
    // The negative of a known pid must not be taken for that process.
    EXPECT_EQ(processCommand(p, -12), pair("", ""));
}

TEST(ProcessList, DeliversNothingForOutputThatIsNotAscii) {
    // The two bytes at the end are one accented letter in UTF-8; they void the list although the
    // rest of the line is well formed.
    EXPECT_FALSE(parseProcessList("h\n1 10 1 caf\xc3\xa9\n", 0, noApplications));
    // Empty output is ASCII as well, so it gives an empty list, which is not the same answer as
    // nullopt.
    auto empty = parseProcessList("", 0, noApplications);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// Covers both letter cases, the 0 that an empty text turns into, characters with a meaning to a
// shell, and the first byte of a multi-byte character.
TEST(ProcessList, OnlyALetterChoosesTheOrder) {
    struct Case {
        char given, letter;
    } cases[] = {{'r', 'r'}, {'m', 'm'}, {'Z', 'Z'}, {0, 'r'},      {';', 'r'},
                 {'-', 'r'}, {'5', 'r'}, {' ', 'r'}, {'\xc3', 'r'}, {'|', 'r'}};
    // The character is printed as a number on failure, since 0 and 0xC3 wouldn't be readable as
    // text.
    for (auto& c : cases) EXPECT_EQ(processListSortLetter(c.given), c.letter) << int(c.given);
}

// The request through the core on a described machine, in a home of its own.
struct Requests : ::testing::Test {
    testing::TempHome home;
    // Each order letter has its own output, so the process name in a delivered list tells which
    // order was asked for. The delay of 0.5 leaves room to act between a request and its delivery.
    Json doc = Json(Json::Object{
        {"processes",
         Json::Object{{"pid", 4242},
                      {"delay", 0.5},
                      {"output", Json::Object{{"r", "%CPU PID RSS COMMAND\n99.0 7 100 spin\n"},
                                              {"m", "%CPU PID RSS COMMAND\n1.0 8 900 big\n"}}}}}});
};

// Stands in for the page: evaluate answers with an empty text, and callFunction keeps name and
// arguments for the test to look at.
class RecordingPage : public WebView {
  public:
    std::optional<std::string> evaluate(const std::string&) override { return ""; }
    void callFunction(const std::string& name, const ScriptValue::Array& args) override {
        calls.push_back({name, args});
    }
    std::vector<std::pair<std::string, ScriptValue::Array>> calls;
};

TEST_F(Requests, EachRequestDeliversItsOwnListInCompletionOrder) {
    DescribedMachine m(doc, home.path());
    // Declared before the core, and so destroyed after it: the core holds a pointer to the page.
    RecordingPage page;
    auto core = vardleCore::initWithWebView(m.platform(), &page);
    bool known;
    // Asked at 0 and at 0.25, with a delay of 0.5 each, so both requests are under way at once and
    // the first is done first.
    EXPECT_EQ(core->invoke("askForProcessesListWithSort_", {"m"}, known), ScriptValue(true));
    m.advance(0.25);
    // An empty text chooses no letter and falls back to "r", whose output holds "spin".
    EXPECT_EQ(core->invoke("askForProcessesListWithSort_", {""}, known), ScriptValue(true));
    EXPECT_TRUE(page.calls.empty());  // nothing until the output has been read
    m.advance(1);
    ASSERT_EQ(page.calls.size(), 2u);
    EXPECT_EQ(page.calls[0].first, "takeProcessesList");
    EXPECT_EQ(names(page.calls[0].second[0].array()), std::vector<std::string>{"big"});
    EXPECT_EQ(names(page.calls[1].second[0].array()), std::vector<std::string>{"spin"});
    // Much more time passes to show that neither request delivers a second time.
    m.advance(10);
    EXPECT_EQ(page.calls.size(), 2u);  // one delivery a request
}

TEST_F(Requests, ADestroyedCoreCancelsItsRequests) {
    DescribedMachine m(doc, home.path());
    RecordingPage page;
    auto core = vardleCore::initWithWebView(m.platform(), &page);
    bool known;
    core->invoke("askForProcessesListWithSort_", {"r"}, known);
    core->invoke("askForProcessesListWithSort_", {"m"}, known);
    // Both requests are still pending here. The page outlives the core, so a late delivery would
    // be recorded.
    core.reset();
    m.advance(5);
    EXPECT_TRUE(page.calls.empty());
}

TEST_F(Requests, AToolThatCannotStartAnswersFalse) {
    // Patched before the machine is built from the document.
    doc.mergePatch(Json(Json::Object{{"processes", Json::Object{{"available", false}}}}));
    DescribedMachine m(doc, home.path());
    RecordingPage page;
    auto core = vardleCore::initWithWebView(m.platform(), &page);
    bool known;
    EXPECT_EQ(core->invoke("askForProcessesListWithSort_", {"r"}, known), ScriptValue(false));
    // The false above is the whole answer; no empty list follows later.
    m.advance(5);
    EXPECT_TRUE(page.calls.empty());
}

TEST_F(Requests, TakeProcessesListPassesTheListOnOnlyWithAWebView) {
    DescribedMachine m(doc, home.path());
    RecordingPage page;
    auto core = vardleCore::initWithWebView(m.platform(), &page);
    bool known;
    ScriptValue list(ScriptValue::Array{ScriptValue(ScriptValue::Array{"a", 1.0f, 2, 3})});
    // Hands a list straight to the core without any request, to test the passing on by itself.
    core->invoke("takeProcessesList_", {list}, known);
    ASSERT_EQ(page.calls.size(), 1u);
    EXPECT_EQ(page.calls[0].second[0], list);
    // A core without a web view runs a request to its end on the same machine; the count below is
    // still the one call made before.
    vardleCore bare(m.platform());
    bare.invoke("askForProcessesListWithSort_", {"r"}, known);
    m.advance(5);  // no web view: the list is dropped
    EXPECT_EQ(page.calls.size(), 1u);
}

}  // namespace
}  // namespace vardle
