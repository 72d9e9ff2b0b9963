/*
 * Checks the command-line parser and the help text against fixed lines of words. The tests hand
 * their words to parse, which builds an argv, runs parseHostOptions and returns the verdict, the
 * options and the reason together. The state they share is the process environment, which the help
 * test changes and puts back.
 */
#include "host/host_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

namespace vardle {
namespace {

struct Parsed {
    bool ok;
    HostOptions options;
    std::string why;
};

// Builds argv as main would get it, program name first, but without the closing null pointer, so
// the parser has to go by argc. The result outlives the local strings because HostOptions keeps
// its own copies.
Parsed parse(std::initializer_list<const char*> words) {
    std::vector<std::string> storage = {"vardle-host"};
    for (auto* w : words) storage.emplace_back(w);
    std::vector<char*> argv;
    // Pointers are taken only once storage is full: a later emplace_back could move the strings
    // and leave argv dangling.
    for (auto& s : storage) argv.push_back(s.data());
    Parsed p;
    p.ok = parseHostOptions(static_cast<int>(argv.size()), argv.data(), p.options, p.why);
    return p;
}

TEST(HostOptions, RefusesWhatNoModeTakesWithAReason) {
    // words refers to an array that lives as long as cases, because each Case is initialized in
    // place; a Case copied somewhere longer-lived would hold a dangling list.
    struct Case {
        std::initializer_list<const char*> words;
        const char* why;
    } cases[] = {
        {{}, "no mode given"},
        {{"window-less"}, "unknown mode window-less"},
        {{"call", "--home", "/h"}, "call needs an operation"},
        {{"serve", "--home"}, "--home needs a value"},
        {{"serve", "--home", "/h", "--port", "65536"}, "--port takes a number from 0 to 65535"},
        {{"serve", "--home", "/h", "--port", "-1"}, "--port takes a number from 0 to 65535"},
        {{"serve", "--home", "/h", "--port", "80x"}, "--port takes a number from 0 to 65535"},
        {{"serve", "--home", "/h", "--port", ""}, "--port takes a number from 0 to 65535"},
        {{"repl", "--home", "/h", "--port", "80"}, "unknown option --port"},
        {{"call", "--home", "/h", "--open", "x"}, "unknown option --open"},
        {{"repl", "--home", "/h", "stray"}, "unexpected argument stray"},
        {{"repl", "--home", "/h", "--hold-clock"}, "unknown option --hold-clock"},
        {{"metrics", "--home", "/h", "--verbose"}, "unknown option --verbose"},
    };
    for (auto& c : cases) {
        Parsed p = parse(c.words);
        EXPECT_FALSE(p.ok) << c.why;
        EXPECT_EQ(p.why, c.why);
    }
}

TEST(HostOptions, TakesEachModesOptions) {
    Parsed serve = parse({"serve", "--home", "/h", "--port", "8123", "--open", "--widget", "/w",
                          "--proc", "/p", "--sys", "/s", "--bundle", "/b"});
    ASSERT_TRUE(serve.ok) << serve.why;
    EXPECT_EQ(serve.options.mode, "serve");
    EXPECT_EQ(serve.options.home, "/h");
    EXPECT_EQ(serve.options.port, 8123);
    EXPECT_TRUE(serve.options.openBrowser);
    EXPECT_EQ(serve.options.widgetFolder, "/w");
    EXPECT_EQ(serve.options.procRoot, "/p");
    EXPECT_EQ(serve.options.sysRoot, "/s");
    EXPECT_EQ(serve.options.bundlePath, "/b");
    EXPECT_FALSE(serve.options.holdClock);
    EXPECT_FALSE(serve.options.verbose);
    Parsed held = parse({"serve", "--home", "/h", "--hold-clock", "--verbose"});
    ASSERT_TRUE(held.ok) << held.why;
    EXPECT_TRUE(held.options.holdClock);
    EXPECT_TRUE(held.options.verbose);

    // Everything after the operation is its arguments, options or not.
    Parsed call = parse({"call", "--home", "/h", "updateMemory_", "true", "--machine", "x"});
    ASSERT_TRUE(call.ok) << call.why;
    EXPECT_EQ(call.options.operation, "updateMemory_");
    EXPECT_EQ(call.options.arguments, (std::vector<std::string>{"true", "--machine", "x"}));
    EXPECT_EQ(call.options.machineFile, "");
}

TEST(HostOptions, HelpIsAskedOfEveryModeOrOneAndNeedsNoHome) {
    struct Case {
        std::initializer_list<const char*> words;
        const char* mode;
    } cases[] = {{{"--help"}, ""}, {{"serve", "--help"}, "serve"}, {{"call", "--help"}, "call"}};
    const char* home = std::getenv("HOME");
    // The value is copied before unsetenv, which may invalidate the pointer from getenv; home
    // itself is later only compared with null.
    std::string kept = home ? home : "";
    unsetenv("HOME");
    // The checks in this loop are EXPECT, not ASSERT: a failed ASSERT would leave the test at
    // once, with HOME still unset for the tests that follow.
    for (auto& c : cases) {
        Parsed p = parse(c.words);
        EXPECT_TRUE(p.ok && p.options.help) << c.mode << ": " << p.why;
        EXPECT_EQ(p.options.mode, c.mode);
    }
    // Only a HOME that was set is restored; otherwise it would come back as an empty variable
    // instead of none.
    if (home) setenv("HOME", kept.c_str(), 1);
    // After call's operation, --help is one of its arguments.
    Parsed argument = parse({"call", "--home", "/h", "op", "--help"});
    EXPECT_FALSE(argument.options.help);
    // A refused line still names its mode, so that its own help is shown.
    Parsed refused = parse({"window", "--port", "1"});
    // --port is an option of serve but not of window, so the line is refused after its mode has
    // been recognized.
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.options.mode, "window");
    EXPECT_NE(helpText("window").find("--control"), std::string::npos);
    EXPECT_EQ(helpText("window").find("--listen"), std::string::npos);
}

TEST(HostOptions, ADescribedMachineGetsAFreshHomeUnlessOneIsGiven) {
    Parsed fresh = parse({"repl", "--machine", "m.json"});
    ASSERT_TRUE(fresh.ok) << fresh.why;
    // An empty home together with ok is how the parser reports that none was chosen, even where
    // the environment has HOME.
    EXPECT_EQ(fresh.options.home, "");
    Parsed given = parse({"repl", "--machine", "m.json", "--home", "/h"});
    ASSERT_TRUE(given.ok) << given.why;
    EXPECT_EQ(given.options.home, "/h");
}

}  // namespace
}  // namespace vardle
