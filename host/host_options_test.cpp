#include "host/host_options.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vardle {
namespace {

struct Parsed {
    bool ok;
    HostOptions options;
    std::string why;
};

Parsed parse(std::initializer_list<const char*> words) {
    std::vector<std::string> storage = {"vardle-host"};
    for (auto* w : words) storage.emplace_back(w);
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    Parsed p;
    p.ok = parseHostOptions(static_cast<int>(argv.size()), argv.data(), p.options, p.why);
    return p;
}

TEST(HostOptions, RefusesWhatNoModeTakesWithAReason) {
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

    // Everything after the operation is its arguments, options or not.
    Parsed call = parse({"call", "--home", "/h", "updateMemory_", "true", "--machine", "x"});
    ASSERT_TRUE(call.ok) << call.why;
    EXPECT_EQ(call.options.operation, "updateMemory_");
    EXPECT_EQ(call.options.arguments, (std::vector<std::string>{"true", "--machine", "x"}));
    EXPECT_EQ(call.options.machineFile, "");
}

TEST(HostOptions, ADescribedMachineGetsAFreshHomeUnlessOneIsGiven) {
    Parsed fresh = parse({"repl", "--machine", "m.json"});
    ASSERT_TRUE(fresh.ok) << fresh.why;
    EXPECT_EQ(fresh.options.home, "");
    Parsed given = parse({"repl", "--machine", "m.json", "--home", "/h"});
    ASSERT_TRUE(given.ok) << given.why;
    EXPECT_EQ(given.options.home, "/h");
}

}  // namespace
}  // namespace vardle
