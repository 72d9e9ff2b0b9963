/*
 * Feeds the readers literal file contents and compares whole results, including the order of the
 * ids. Refused input is expected to give an empty list or nullopt.
 */
#include "platform/linux/process_identity.h"

#include <gtest/gtest.h>

namespace vardle::linux_source {
namespace {

TEST(UnitApplicationIds, ReadsTheDesktopsNamingOfItsUnits) {
    using Ids = std::vector<std::string>;
    // Two ids are expected where a dash is left after the prefix and the random part are gone, the
    // longer one first; "kitty" has no dash and gives one.
    struct Case {
        const char* cgroup;
        Ids ids;
    } cases[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-desktop-org.example.Calculator-4242.scope\n",
         {"desktop-org.example.Calculator", "org.example.Calculator"}},
        {"0::/app.slice/app-org.example.Tool@ab12.service", {"org.example.Tool"}},
        {"0::/app.slice/app-flatpak-org.example.App\\x2dBeta-77.scope",
         {"flatpak-org.example.App-Beta", "org.example.App-Beta"}},
        {"1:name=systemd:/x\n0::/app.slice/app-kitty-1.scope\n", {"kitty"}},
        {"0::/user.slice/session-2.scope", {}},
        {"0::/app.slice/app-.scope", {}},
        {"0::/app.slice/app-x\\x2f..-1.scope", {}},  // an escaped slash names no entry
        {"0::/app.slice/app-x.socket", {}},
        {"", {}},
        {"0::", {}},
        {"garbage\0\xff", {}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(unitApplicationIds(c.cgroup), c.ids) << c.cgroup;
    }
}

TEST(EnvironValue, FindsTheKeyAmongNulSeparatedPieces) {
    // The explicit length 42 keeps the embedded NULs, at which a plain literal would end, and
    // leaves the last piece "B" without its own NUL.
    std::string environ("A=1\0GIO_LAUNCHED_DESKTOP_FILE=/x.desktop\0B", 42);
    EXPECT_EQ(environValue(environ, "GIO_LAUNCHED_DESKTOP_FILE"), "/x.desktop");
    EXPECT_EQ(environValue(environ, "A"), "1");
    EXPECT_EQ(environValue(environ, "B"), std::nullopt);
    // A key that is merely the start of another must not match.
    EXPECT_EQ(environValue(environ, "GIO"), std::nullopt);
    EXPECT_EQ(environValue("", "A"), std::nullopt);
    // Two NULs in a row give an empty piece between them.
    EXPECT_EQ(splitNul(std::string("a\0\0b", 4)), (std::vector<std::string_view>{"a", "", "b"}));
}

TEST(SandboxApplicationId, ReadsTheApplicationGroupOnly) {
    EXPECT_EQ(sandboxApplicationId("[Application]\nname=org.example.App\n"), "org.example.App");
    // The name in the earlier group is ignored, and the blanks and the carriage return around the
    // right one are trimmed.
    EXPECT_EQ(sandboxApplicationId("[Runtime]\nname=org.example.Platform\n[Application]\n"
                                   " name = org.example.App \r\n"),
              "org.example.App");
    EXPECT_EQ(sandboxApplicationId("[Runtime]\nname=org.example.Platform\n"), std::nullopt);
    // The slashes make this value implausible, so it is not returned.
    EXPECT_EQ(sandboxApplicationId("[Application]\nname=../../etc\n"), std::nullopt);
    EXPECT_EQ(sandboxApplicationId("[Application]\nname=\n"), std::nullopt);
    EXPECT_EQ(sandboxApplicationId("\xff\xfe"), std::nullopt);
}

}  // namespace
}  // namespace vardle::linux_source
