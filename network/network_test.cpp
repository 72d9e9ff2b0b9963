/*
 * Runs the network sampler, its panels and the address helpers against a machine described in
 * JSON. The Network fixture joins the described sources to one sampler. A test patches the
 * description, moves the clock where speeds matter, and refreshes directly or through a panel
 * function. Switching tests also look at the events the machine recorded, which tell a request
 * that reached the device from one that was refused. The pure helpers, such as matchesWildcard and
 * displaySpeed, are tested from tables of cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "network/network_panel.h"
#include "network/vard_network.h"
#include "platform/machine/bluetooth.h"
#include "platform/machine/http.h"
#include "platform/machine/interfaces.h"
#include "platform/machine/wireless_card.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using testing::eventsNamed;
using testing::json;
using testing::TempHome;

constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();

// The counters are totals in bytes, not amounts per sample. A test makes a speed by giving a
// larger total at a later time.
Json link(const std::string& name, int64_t in, int64_t out, bool up = true) {
    return Json(Json::Object{{"name", name}, {"up", up}, {"in", in}, {"out", out}});
}

// Patching with this replaces the whole list of links, so an interface that is left out has gone.
Json links(Json::Array list) {
    return Json(Json::Object{{"network", Json::Object{{"links", Json(std::move(list))}}}});
}

// Stands in for the sound output and counts the alerts, so that a refusal with a beep can be told
// from a silent one.
struct CountingSounds : Sounds {
    std::optional<std::string> soundNamed(const std::string&) override { return std::nullopt; }
    bool play(const std::string&) override { return false; }
    void beep() override { ++beeps; }
    int beeps = 0;
};

// A described machine with its network sources and a sampler on them.
struct Network {
    explicit Network(Json doc)
        : machine(std::move(doc), home.path()),
          interfaces(machine),
          http(machine),
          card(machine),
          bluetooth(machine) {
        // The sampler is built last, on sources that are members of this same object. It is also
        // declared last, so it is destroyed before the sources it uses.
        network = std::make_unique<vardNetwork>(interfaces, *machine.platform().clock, &card,
                                                &bluetooth, &sounds);
    }
    // Moves the clock on and takes the next sample of the given links.
    bool sampleAfter(double seconds, Json::Array list) {
        // The clock moves before the refresh because a speed is the growth of a counter divided by
        // the time since the previous one.
        machine.advance(seconds);
        machine.patch(links(std::move(list)));
        return network->updateNetwork();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < network->getNetworkInterfacesCount(); ++i)
            out.push_back(network->getNetworkInterfaceName(i));
        return out;
    }
    TempHome home;
    DescribedMachine machine;
    MachineInterfaces interfaces;
    MachineHttp http;
    MachineWirelessCard card;
    MachineBluetooth bluetooth;
    CountingSounds sounds;
    std::unique_ptr<vardNetwork> network;
};

TEST(NetworkSampler, FirstRefreshRecordsCountersWithoutSpeeds) {
    // 5 << 20 bytes are 5 MiB, shown as 5 << 10 KiB. With no earlier reading to compare against,
    // these totals must not turn into a burst of speed.
    Network n(links({link("eth0", 1023, 1024), link("wlan0", 5 << 20, 2048)}));
    ASSERT_TRUE(n.network->updateNetwork());
    ASSERT_EQ(n.network->getNetworkInterfacesCount(), 2);
    EXPECT_EQ(n.network->getNetworkInterfaceDownTraffic(0), 0);  // 1023 bytes
    EXPECT_EQ(n.network->getNetworkInterfaceUpTraffic(0), 1);    // 1024 bytes
    EXPECT_EQ(n.network->getNetworkInterfaceDownTraffic(1), 5 << 10);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(n.network->getNetworkInterfaceDownSpeed(i), 0);
        EXPECT_EQ(n.network->getNetworkInterfaceUpSpeed(i), 0);
    }
    EXPECT_FALSE(n.network->firstLoad);
}

TEST(NetworkSampler, ListsActiveLinksButTheLoopbackInTheSystemsOrder) {
    // Only three names remain: "lo" is the loopback, "eth1" is down and "tun0" is no link-level
    // interface. "lo1" stays because the loopback is recognised by its whole name, not by a
    // prefix. Address records between the links are passed over.
    Network n(json(R"({"network": {"loopback": "lo", "links": [
        {"name": "lo", "in": 1, "out": 1},
        {"name": "eth0", "in": 1, "out": 1},
        {"kind": "address"}, {"kind": "address"},
        {"name": "eth1", "up": false},
        {"name": "tun0", "linkLevel": false},
        {"name": "lo1"},
        {"name": "wlan0"}, {"kind": "address"}]}})"));
    ASSERT_TRUE(n.network->updateNetwork());
    EXPECT_EQ(n.names(), (std::vector<std::string>{"eth0", "lo1", "wlan0"}));

    // The loopback's name is the platform's: where it is "lo0", "lo" is an interface as any.
    n.machine.patch(json(R"({"network": {"loopback": "lo0", "links": [
        {"name": "lo0"}, {"name": "lo"}, {"name": "en0"}]}})"));
    ASSERT_TRUE(n.network->updateNetwork());
    EXPECT_EQ(n.names(), (std::vector<std::string>{"lo", "en0"}));
}

TEST(NetworkSampler, SmoothsOverThreeSamplesWithWeightsSixTwoAndOne) {
    // Steady 10,000 bytes a second.
    Network steady(links({link("eth0", 0, 0)}));
    steady.network->updateNetwork();
    // The refresh before the loop is the baseline. After three equal samples the history is full,
    // and (6 + 2 + 1) * 10,000 / 9 gives the steady speed back.
    for (int k = 1; k <= 3; ++k) steady.sampleAfter(1, {link("eth0", k * 10000, k * 20000)});
    EXPECT_EQ(steady.network->getNetworkInterfaceDownSpeed(0), 10000);
    EXPECT_EQ(steady.network->getNetworkInterfaceUpSpeed(0), 20000);

    // One burst of 90,000 bytes, then silence: 6/9, 2/9, 1/9 of it, then nothing.
    Network burst(links({link("eth0", 0, 0)}));
    burst.network->updateNetwork();
    burst.sampleAfter(1, {link("eth0", 90000, 0)});
    EXPECT_EQ(burst.network->getNetworkInterfaceDownSpeed(0), 60000);
    burst.sampleAfter(1, {link("eth0", 90000, 0)});
    EXPECT_EQ(burst.network->getNetworkInterfaceDownSpeed(0), 20000);
    burst.sampleAfter(1, {link("eth0", 90000, 0)});
    EXPECT_EQ(burst.network->getNetworkInterfaceDownSpeed(0), 10000);
    // The history holds three samples, so the fourth one after the baseline pushes the burst out.
    burst.sampleAfter(1, {link("eth0", 90000, 0)});
    EXPECT_EQ(burst.network->getNetworkInterfaceDownSpeed(0), 0);
}

TEST(NetworkSampler, DisplayRuleOnSmoothedSpeeds) {
    // Small speeds show as 0: 299.4 still does, while 299.5 is lifted to 1025, the lowest speed
    // shown other than 0. Values from there up to 1025 share that figure, larger ones stand for
    // themselves, and those beyond the 32-bit range stay at its top.
    struct Case {
        double smoothed;
        int32_t shown;
    } cases[] = {{0, 0},          {299.4, 0},       {299.5, 1025}, {300, 1025},
                 {1024, 1025},    {1025, 1025},     {1026, 1026},  {2147483647.0, kLargest},
                 {3e9, kLargest}, {1e300, kLargest}};
    for (auto& c : cases) {
        // Three equal samples smooth to themselves.
        std::array<double, 3> speed{c.smoothed, c.smoothed, c.smoothed};
        EXPECT_EQ(vardNetwork::displaySpeed(speed), c.shown) << c.smoothed;
    }
}

TEST(NetworkSampler, TrafficIsNeverNegative) {
    // The limit applies to the KiB value, so a counter may go far beyond 32 bits before it is
    // reached. From 2^31 KiB on, a plain cast to 32 bits could give a negative or a small number.
    struct Case {
        uint64_t bytes;
        int32_t kibibytes;
    } cases[] = {{0, 0},
                 {1023, 0},
                 {1024, 1},
                 {uint64_t{2147483647} << 10, kLargest},
                 {uint64_t{2147483648} << 10, kLargest},  // its low 32 bits are negative
                 {uint64_t{1} << 62, kLargest},
                 {~uint64_t{0}, kLargest}};
    for (auto& c : cases) EXPECT_EQ(vardNetwork::kibibytes(c.bytes), c.kibibytes) << c.bytes;

    // The received counter is 2^64 - 1, too large for a signed 64-bit number, and is therefore
    // written as a text. The sent one is 2^40 bytes, which is 2^30 KiB and still fits.
    Network n(json(R"({"network": {"links": [{"name": "eth0", "in": "18446744073709551615",
        "out": 1099511627776}]}})"));
    ASSERT_TRUE(n.network->updateNetwork());
    EXPECT_EQ(n.network->getNetworkInterfaceDownTraffic(0), kLargest);
    EXPECT_EQ(n.network->getNetworkInterfaceUpTraffic(0), 1 << 30);
}

TEST(NetworkSampler, ACounterThatWentBackwardsGivesASampleOfZero) {
    Network n(links({link("eth0", 0, 0)}));
    n.network->updateNetwork();
    n.sampleAfter(1, {link("eth0", 900000, 900000)});
    n.sampleAfter(1, {link("eth0", 1000, 1800000)});  // received counter reset
    // In: 0 now, 900,000 before: (2 × 900,000) / 9. Out: steady 900,000 a second.
    EXPECT_EQ(n.network->getNetworkInterfaceDownSpeed(0), 200000);
    // Two samples of 900,000 exist and the third place is still 0, so the result is (6 + 2) *
    // 900,000 / 9 = 800,000.
    EXPECT_EQ(n.network->getNetworkInterfaceUpSpeed(0), 800000);
    // Unsigned subtraction would wrap to a huge number here. The newest sample must be 0 instead.
    EXPECT_EQ(n.network->interfaces[0].speedIn[0], 0);
}

TEST(NetworkSampler, AnotherInterfaceInAPositionStartsFromZero) {
    // A busy interface moves into a quiet one's place when the one before it goes down.
    Network n(links({link("eth0", 0, 0), link("wlan0", 1000, 1000)}));
    n.network->updateNetwork();
    n.sampleAfter(1, {link("eth0", 0, 0), link("wlan0", 2000, 2000)});
    // wlan0 moves from position 1 to position 0. Compared with the counters eth0 left there, its
    // total would look like 500 MB received in one second.
    n.sampleAfter(1, {link("wlan0", 500000000, 3000)});
    ASSERT_EQ(n.names(), std::vector<std::string>{"wlan0"});
    EXPECT_EQ(n.network->getNetworkInterfaceDownSpeed(0), 0);
    EXPECT_EQ(n.network->getNetworkInterfaceUpSpeed(0), 0);
    // The traffic total needs no earlier reading and is right at once, while the speeds begin
    // again.
    EXPECT_EQ(n.network->getNetworkInterfaceDownTraffic(0), 500000000 / 1024);
    // From there it measures again.
    n.sampleAfter(1, {link("wlan0", 500090000, 3000)});
    // The new baseline is 500,000,000, so the sample is 90,000. The rest of the history is empty,
    // giving 90,000 * 6 / 9.
    EXPECT_EQ(n.network->getNetworkInterfaceDownSpeed(0), 60000);

    // eth0 comes back behind it: its old counters are not compared with its new ones.
    n.sampleAfter(1, {link("wlan0", 500090000, 3000), link("eth0", 800000000, 0)});
    // The first refresh with eth0 back only sets its baseline. The second finds unchanged counters
    // and so a true speed of 0.
    n.sampleAfter(1, {link("wlan0", 500090000, 3000), link("eth0", 800000000, 0)});
    EXPECT_EQ(n.network->getNetworkInterfaceDownSpeed(1), 0);
}

TEST(NetworkSampler, ASeventeenthInterfaceIsLeftOut) {
    Json::Array list;
    // Twenty links are offered and the table takes sixteen. Those kept are the first in the
    // system's order, so the last one listed is "eth15".
    for (int i = 0; i < 20; ++i) list.push_back(link("eth" + std::to_string(i), i, i));
    Network n(links(list));
    ASSERT_TRUE(n.network->updateNetwork());
    ASSERT_EQ(n.network->getNetworkInterfacesCount(), 16);
    EXPECT_EQ(n.network->getNetworkInterfaceName(15), "eth15");
}

TEST(NetworkSampler, NoTimeBetweenRefreshesRecordsCountersWithoutASample) {
    // The time is taken to the millisecond: 0.4 ms later is the same time.
    for (double later : {0.0, 0.0004}) {
        Network n(links({link("eth0", 0, 0)}));
        n.network->updateNetwork();
        n.sampleAfter(1, {link("eth0", 90000, 0)});
        // No measurable time has passed, so there is nothing to divide the 90,000 new bytes by.
        n.sampleAfter(later, {link("eth0", 180000, 0)});
        // The earlier sample is still the newest and hasn't moved to the second place, yet the
        // counters have advanced. The next speed is thus measured from 180,000 bytes.
        EXPECT_EQ(n.network->interfaces[0].speedIn[0], 90000) << later;
        EXPECT_EQ(n.network->interfaces[0].speedIn[1], 0) << later;
        EXPECT_EQ(n.network->interfaces[0].bytesIn, 180000u) << later;
    }
}

TEST(NetworkSampler, FailuresFollowTheWalk) {
    // A list that can't be read leaves everything as it was.
    Network n(links({link("eth0", 5000, 5000), link("wlan0", 7000, 7000)}));
    ASSERT_TRUE(n.network->updateNetwork());
    // Kept to show that a failed refresh doesn't move the time from which the next speed is
    // measured.
    double last = n.network->lastUpdateTime;
    n.machine.advance(1);
    n.machine.patch(json(R"({"network": {"links": null}})"));
    EXPECT_FALSE(n.network->updateNetwork());
    EXPECT_EQ(n.network->getNetworkInterfacesCount(), 2);
    EXPECT_EQ(n.network->lastUpdateTime, last);

    // A record that doesn't belong after a link: the walk so far stays, the time does not.
    n.machine.patch(json(R"({"network": {"links": [{"name": "eth0", "in": 6000, "out": 6000},
        {"kind": "address"}, {"kind": "other"}, {"name": "wlan0"}]}})"));
    EXPECT_FALSE(n.network->updateNetwork());
    // The walk stopped at the foreign record, so wlan0 behind it isn't listed although the table
    // held it before.
    EXPECT_EQ(n.network->getNetworkInterfacesCount(), 1);
    EXPECT_EQ(n.network->interfaces[0].bytesIn, 6000u);
    EXPECT_EQ(n.network->lastUpdateTime, last);
    // The flag must be released on the failing path as well.
    EXPECT_FALSE(n.network->isUpdatingNow);

    // One where the first link must stand: nothing listed.
    n.machine.patch(json(R"({"network": {"links": [{"kind": "address"}, {"name": "eth0"}]}})"));
    EXPECT_FALSE(n.network->updateNetwork());
    EXPECT_EQ(n.network->getNetworkInterfacesCount(), 0);

    // An empty list completes with nothing listed.
    n.machine.patch(json(R"({"network": {"links": []}})"));
    // Having no interfaces is a successful reading, unlike a list that can't be read.
    EXPECT_TRUE(n.network->updateNetwork());
    EXPECT_EQ(n.network->getNetworkInterfacesCount(), 0);
}

ScriptValue::Array five(const char* name, int64_t down, int64_t up, int64_t downSpeed,
                        int64_t upSpeed) {
    // Builds the expected values in the panel's order: name, received and sent KiB, receiving and
    // sending speed.
    return {name, ScriptValue(down), ScriptValue(up), ScriptValue(downSpeed), ScriptValue(upSpeed)};
}

TEST(NetworkPanel, AllInterfacesOrOneByItsExactName) {
    Network n(links({link("en0", 2048, 1024), link("en1", 4096, 3072), link("fw0", 0, 0)}));
    // This is the sampler's first refresh, so the speeds are 0 and only the totals differ.
    ScriptValue::Array all = networkPanel(*n.network, "0");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], ScriptValue(five("en0", 2, 1, 0, 0)));
    EXPECT_EQ(all[1], ScriptValue(five("en1", 4, 3, 0, 0)));
    EXPECT_EQ(all[2], ScriptValue(five("fw0", 0, 0, 0, 0)));

    n.machine.advance(1);
    n.machine.patch(links(
        {link("en0", 2048, 1024), link("en1", 4096 + 9000, 3072 + 90000), link("fw0", 0, 0)}));
    // Received: 13,096 bytes are 12 whole KiB, and 9,000 * 6 / 9 gives 6,000 a second. Sent:
    // 93,072 bytes are 90 KiB, and 90,000 * 6 / 9 gives 60,000.
    EXPECT_EQ(networkPanel(*n.network, "en1"), five("en1", 12, 90, 6000, 60000));
    // Case, a missing character or a trailing space all prevent a match. An unknown selector falls
    // back to the first interface rather than to an empty answer.
    for (const char* other : {"EN1", "", "en", "en1 ", "xx0"})
        EXPECT_EQ(networkPanel(*n.network, other)[0], ScriptValue("en0")) << other;
}

TEST(NetworkPanel, NoInterfacesGivesAnEmptyArrayInBothModes) {
    // One link is the loopback and the other is down, so the table stays empty. Asking for "eth0"
    // by name must not fall back to a first interface that doesn't exist.
    Network n(links({link("lo", 1, 1), link("eth0", 1, 1, false)}));
    EXPECT_TRUE(networkPanel(*n.network, "0").empty());
    EXPECT_TRUE(networkPanel(*n.network, "eth0").empty());
}

TEST(NetworkAddresses, LocalAddressIsTheFirstDottedOneButTheLoopback) {
    // IPv6 addresses lack the dots, "1.2.3" has one part too few, and "a.b.c.d" has the dots but
    // no digits. Among several candidates the order of the list decides.
    struct Case {
        std::vector<std::string> addresses;
        std::optional<std::string> local;
    } cases[] = {
        {{}, std::nullopt},
        {{"127.0.0.1"}, std::nullopt},
        {{"::1", "fe80::1c2a:3bff:fe4d:5e6f"}, std::nullopt},
        {{"fe80::1", "127.0.0.1", "192.168.1.20", "10.0.0.2"}, "192.168.1.20"},
        {{"127.0.0.1", "10.0.0.2"}, "10.0.0.2"},
        {{"1.2.3"}, std::nullopt},
        {{"a.b.c.d", "1.2.3.4"}, "1.2.3.4"},
    };
    for (auto& c : cases) EXPECT_EQ(localIPv4Address(c.addresses), c.local);
}

TEST(NetworkAddresses, WildcardPattern) {
    // "1." fails because the second bracket needs a character of its own, whereas "*" is content
    // with none. "axxbxb" succeeds only if the star can pass over the first "b". An empty pattern
    // matches nothing but an empty text.
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {{"[0-9]*.[0-9]*", "1.2", true},
                 {"[0-9]*.[0-9]*", "12.34", true},
                 {"[0-9]*.[0-9]*", ".2", false},
                 {"[0-9]*.[0-9]*", "1.", false},
                 {"a*b", "ab", true},
                 {"a*b", "axxbxb", true},
                 {"a*b", "axxbx", false},
                 {"[a-c]x", "bx", true},
                 {"[!a-c]x", "bx", false},
                 {"[", "[", true},
                 {"*", "", true},
                 {"", "a", false}};
    for (auto& c : cases)
        EXPECT_EQ(matchesWildcard(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

TEST(NetworkAddresses, ExternalAddressOnlyFromASuccessfulAnswerOfText) {
    // One byte over the limit. It consists of plain digits, so its length is the only reason to
    // refuse it.
    std::string big(kExternalAddressMaxBytes + 1, '1');
    // "\xC3\x28" is invalid UTF-8: the first byte announces a continuation byte, which the second
    // isn't. The text with a zero byte is given its length, since it would otherwise end at that
    // byte. An empty body with a successful status counts as an answer.
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> text;
    } cases[] = {
        {200, "203.0.113.7\n", "203.0.113.7\n"},  // untrimmed
        {204, "", ""},
        {404, "<html>Not Found</html>", std::nullopt},
        {302, "203.0.113.7", std::nullopt},
        {500, "", std::nullopt},
        {200, big, std::nullopt},
        {200, "\xC3\x28", std::nullopt},
        {200, std::string("1.2\0.3", 6), std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(externalAddressText({c.status, c.body}), c.text) << c.status << " " << c.body;
}

TEST(NetworkAddresses, AsksTheMakersServerOnlyWhenOneIsSet) {
    Network none(json(R"({"network": {"addresses": ["192.168.1.20"]}})"));
    EXPECT_EQ(mainIPAddress(none.interfaces, none.http),
              (ScriptValue::Array{"192.168.1.20", "Unknown"}));
    // Without a configured server, "Unknown" must come from sending no request, not from one that
    // failed.
    EXPECT_TRUE(eventsNamed(none.machine, "http").empty());

    Network set(json(R"({"network": {"addresses": ["::1", "127.0.0.1"]},
        "http": {"server": "http://maker.example", "answers": {
            "/yourip.php": {"status": 200, "body": "203.0.113.7\n"}}}})"));
    // The two addresses are independent: finding no local one doesn't keep the external one from
    // being asked for. The line break at the end of the answer is kept.
    EXPECT_EQ(mainIPAddress(set.interfaces, set.http),
              (ScriptValue::Array{"Unknown", "203.0.113.7\n"}));
    auto asked = eventsNamed(set.machine, "http");
    ASSERT_EQ(asked.size(), 1u);
    // The setting names no port, so the scheme's default appears in the requested address.
    EXPECT_EQ(asked[0]["url"].asString(), "http://maker.example:80/yourip.php");
    EXPECT_EQ(asked[0]["timeout"].asDouble(), 5);

    // Slower than the time-out, refused, or an error page: "Unknown".
    for (const char* answer : {R"({"delay": 6, "body": "1.2.3.4"})", R"({"fails": true})",
                               R"({"status": 404, "body": "1.2.3.4"})", R"({"bodyHex": "c328"})"}) {
        // Only the answer is patched. The server setting stays, so a request is still made in each
        // round.
        set.machine.patch(
            json(std::string(R"({"http": {"answers": {"/yourip.php": )") + answer + "}}}"));
        EXPECT_EQ(mainIPAddress(set.interfaces, set.http)[1], ScriptValue("Unknown")) << answer;
    }
}

TEST(ServerSetting, TakesSchemeHostAndPortOnly) {
    // An accepted setting always comes back with a port: the given one, or 80 for http and 443 for
    // https. A single slash at the end is dropped. A path, a user name, a query, a space, a
    // missing host or a port outside 1 to 65535 makes the whole setting invalid.
    struct Case {
        const char* setting;
        std::optional<std::string> server;
    } cases[] = {
        {"http://maker.example", "http://maker.example:80"},
        {"https://maker.example/", "https://maker.example:443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://[::1]:81", "http://[::1]:81"},
        {"http://[::1]", "http://[::1]:80"},
        {"", std::nullopt},
        {"maker.example", std::nullopt},
        {"ftp://maker.example", std::nullopt},
        {"http://", std::nullopt},
        {"http://maker.example/path", std::nullopt},
        {"http://user@maker.example", std::nullopt},
        {"http://maker.example:0", std::nullopt},
        {"http://maker.example:65536", std::nullopt},
        {"http://maker.example:80x", std::nullopt},
        {"http://mak er.example", std::nullopt},
        {"http://maker.example?q=1", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(parseServerSetting(c.setting), c.server) << c.setting;
}

Json card(const std::string& info) {
    return json(R"({"wireless": {"available": "present", "info": )" + info + "}}");
}

TEST(AirPort, SignalLevelFromTheTwoQualityValues) {
    // The level is the sum of both values as a percentage of 160: 40 + 30 gives 70 / 160 = 43.75,
    // and 1 alone gives 0.625. Sums above 160 stay at 100.
    struct Case {
        uint16_t q1, q2;
        float level;
    } cases[] = {{40, 30, 43.75f},  {100, 60, 100}, {0, 0, 0},          {1, 0, 0.625f},
                 {159, 0, 99.375f}, {80, 80, 100},  {65535, 65535, 100}};
    for (auto& c : cases)
        EXPECT_FLOAT_EQ(vardNetwork::signalLevel(c.q1, c.q2), c.level) << c.q1 << "+" << c.q2;
}

TEST(AirPort, ReadsTheCardAndItsNetworksName) {
    Network n(card(R"({"quality": [40, 30], "power": 1, "name": "Home"})"));
    EXPECT_EQ(airportPanel(*n.network),
              (ScriptValue::Array{true, true, ScriptValue(43.75f), "Home"}));

    // A name of 32 bytes passes whole, while one of 35 bytes is cut after 33.
    std::string name32(32, 'n');
    // In Latin-1 the byte e9 is one accented letter, which takes two bytes in UTF-8. A name that
    // is empty or begins with a zero byte shows as "Unknown".
    struct Case {
        Json info;
        std::string shown;
    } names[] = {
        {json(R"({"power": 1, "name": ")" + name32 + "\"}"), name32},
        {json(R"({"power": 1, "name": ")" + name32 + "xyz\"}"), name32 + "x"},  // 33 bytes
        {json(R"({"power": 1, "name": ""})"), "Unknown"},
        {json(R"({"power": 1, "nameHex": "e974e9"})"), "\xC3\xA9t\xC3\xA9"},  // Latin-1
        {json(R"({"power": 1, "name": "Caf\u00e9"})"), "Caf\xC3\xA9"},        // UTF-8
        {json(R"({"power": 1, "nameHex": "00414243"})"), "Unknown"},
    };
    for (auto& c : names) {
        // The old info is removed first. A "name" left from the previous case would otherwise
        // remain beside this one's "nameHex".
        n.machine.patch(Json(Json::Object{{"wireless", Json::Object{{"info", nullptr}}}}));
        n.machine.patch(Json(Json::Object{{"wireless", Json::Object{{"info", c.info}}}}));
        EXPECT_EQ(airportPanel(*n.network)[3], ScriptValue(c.shown)) << c.info.dump();
    }
}

TEST(AirPort, ACardSwitchedOffOrUnreadable) {
    Network n(card(R"({"quality": [100, 60], "power": 0, "name": "Home"})"));
    // The description still has full quality and a name, but with the power off neither is shown.
    EXPECT_EQ(airportPanel(*n.network),
              (ScriptValue::Array{true, false, ScriptValue(0.0f), "Unknown"}));
    // A reading that fails: signal 0, everything else as it was.
    n.machine.patch(card(R"({"quality": [40, 30], "power": 1, "name": "Home"})"));
    // Stores a good reading, so that the failing one has earlier values to keep.
    airportPanel(*n.network);
    n.machine.patch(json(R"({"wireless": {"info": null}})"));
    EXPECT_EQ(airportPanel(*n.network),
              (ScriptValue::Array{true, true, ScriptValue(0.0f), "Home"}));
    // The stored flag in the panel is still true. This getter asks the card, and a card that can't
    // be read counts as off.
    EXPECT_FALSE(n.network->getAirportPowerState());
}

TEST(AirPort, NoCardAndACardFoundLater) {
    Network none(json(R"({"wireless": {"available": "absent"}})"));
    // The stored power flag starts out true and no reading has changed it. It says nothing about a
    // card unless the first value is true as well.
    EXPECT_EQ(airportPanel(*none.network),
              (ScriptValue::Array{false, true, ScriptValue(0.0f), "Unknown"}));
    EXPECT_FALSE(none.network->getAirportPowerState());
    none.network->setAirportPower(false);
    // With no card the switch must not reach the machine at all.
    EXPECT_TRUE(eventsNamed(none.machine, "wireless-power").empty());

    // A service that could not be asked at creation is asked again at the next refresh.
    Network later(json(R"({"wireless": {"available": "unknown",
        "info": {"quality": [40, 30], "power": 1, "name": "Home"}}})"));
    // An unanswered question counts as no card for the time being, but unlike "absent" it isn't
    // final.
    EXPECT_FALSE(later.network->getAirportInstalled());
    later.machine.patch(json(R"({"wireless": {"available": "present"}})"));
    EXPECT_EQ(airportPanel(*later.network)[0], ScriptValue(true));
}

TEST(AirPort, SwitchingActsOnTheCardAndLeavesTheStoredStateUntilTheNextReading) {
    Network n(card(R"({"quality": [40, 30], "power": 1, "name": "Home"})"));
    airportPanel(*n.network);
    n.network->setAirportPower(false);
    // One recorded event shows that the request reached the card, whatever the stored flag says.
    EXPECT_EQ(eventsNamed(n.machine, "wireless-power").size(), 1u);
    EXPECT_TRUE(n.network->getAirportPower());        // stored
    EXPECT_FALSE(n.network->getAirportPowerState());  // fresh
    EXPECT_EQ(airportPanel(*n.network)[1], ScriptValue(false));
}

Json controller(const std::string& c) {
    return json(R"({"bluetooth": {"controller": )" + c + "}}");
}

TEST(BluetoothState, CountsConnectedPairedDevicesOnlyWhenSwitchedOn) {
    Network n(controller(R"({"powered": true, "discoverable": true, "devices": [
        {"paired": true, "connected": true}, {"paired": true, "connected": true},
        {"paired": true, "connected": false}, {"paired": false, "connected": true}]})"));
    // The two left out are a paired device that isn't connected and a connected one that isn't
    // paired.
    EXPECT_EQ(bluetoothPanel(*n.network), (ScriptValue::Array{true, true, true, 2}));
    n.machine.patch(controller(R"({"powered": false})"));
    // The patch changes only the power. The devices are still described as connected, so the count
    // is 0 because the controller is off.
    EXPECT_EQ(bluetoothPanel(*n.network), (ScriptValue::Array{true, false, true, 0}));
    // No controller: the last discoverable flag stays.
    n.machine.patch(json(R"({"bluetooth": {"controller": null}})"));
    EXPECT_EQ(bluetoothPanel(*n.network), (ScriptValue::Array{false, false, true, 0}));
}

TEST(BluetoothState, ASwitchThatWouldCutOffAMouseOrKeyboardIsRefusedWithTheAlert) {
    for (const char* kind : {"mouse", "keyboard"}) {
        Network n(controller(std::string(R"({"powered": false, "devices": [
            {"paired": true, "connected": true, "kind": ")") +
                             kind + "\"}]}"));
        bluetoothPanel(*n.network);
        EXPECT_FALSE(n.network->setBluetoothPower(true)) << kind;  // also switching on
        EXPECT_EQ(n.sounds.beeps, 1) << kind;
        // No power event means that the refusal came before the controller was asked.
        EXPECT_TRUE(eventsNamed(n.machine, "bluetooth-power").empty()) << kind;
    }
    // A controller that can't be switched off: refused without the alert.
    Network fixed(json(R"({"bluetooth": {"supportsPowerOff": false,
        "controller": {"powered": true}}})"));
    EXPECT_FALSE(fixed.network->setBluetoothPower(false));
    EXPECT_EQ(fixed.sounds.beeps, 0);
    // No controller at all: nothing to switch.
    Network none(json("{}"));
    // The description is empty, and the request is answered with false.
    EXPECT_FALSE(none.network->setBluetoothPower(true));
}

TEST(BluetoothState, SwitchingLeavesTheStoredStateUntilTheNextReading) {
    Network n(controller(R"({"powered": true, "discoverable": false})"));
    bluetoothPanel(*n.network);
    // True says that the switch was accepted. The getters below still report the reading taken
    // before it.
    EXPECT_TRUE(n.network->setBluetoothPower(false));
    n.network->setBluetoothDiscoverable(true);
    EXPECT_TRUE(n.network->getBluetoothPowerState());
    EXPECT_FALSE(n.network->getBluetoothDiscoverable());
    // The next reading picks up both changes: the power is now off and the controller
    // discoverable.
    EXPECT_EQ(bluetoothPanel(*n.network), (ScriptValue::Array{true, false, true, 0}));
    EXPECT_EQ(eventsNamed(n.machine, "bluetooth-discoverable").size(), 1u);
}

}  // namespace
}  // namespace vardle
