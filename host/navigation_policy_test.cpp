#include "host/navigation_policy.h"

#include <gtest/gtest.h>

namespace vardle {
namespace {

TEST(NavigationPolicy, LoadsOnlyTheWidgetsOwnPages) {
    const std::string origin = "http://127.0.0.1:8123";
    struct Case {
        const char* uri;
        Navigation expected;
    } cases[] = {
        {"http://127.0.0.1:8123/", Navigation::Load},
        {"http://127.0.0.1:8123/index.html?x=1#secret=ab", Navigation::Load},
        {"about:blank", Navigation::Load},
        // Another port or name on this machine is another origin, even the same host's.
        {"http://127.0.0.1:8124/", Navigation::OpenOutside},
        {"http://localhost:8123/", Navigation::OpenOutside},
        {"https://example.org/news", Navigation::OpenOutside},
        {"mailto:someone@example.org", Navigation::OpenOutside},
        // A look-alike with credentials, a file, scripts and data, unknown schemes.
        {"http://127.0.0.1:8123@example.org/", Navigation::Refuse},
        {"http://user@127.0.0.1:8123/", Navigation::Refuse},
        {"file:///etc/passwd", Navigation::Refuse},
        {"file:///home/me/Library/Widgets/vardle2.wdgt/index.html", Navigation::Refuse},
        {"javascript:alert(1)", Navigation::Refuse},
        {"data:text/html,<b>hi</b>", Navigation::Refuse},
        {"blob:http://127.0.0.1:8123/1234", Navigation::Refuse},
        {"ftp://example.org/", Navigation::Refuse},
        {"x-unknown:thing", Navigation::Refuse},
        {"http:///nohost", Navigation::Refuse},
        // Hidden characters and garbage.
        {"https://example.org/\nfile:///etc/passwd", Navigation::Refuse},
        {"https://exa mple.org/", Navigation::Refuse},
        {"", Navigation::Refuse},
        {"not a uri at all", Navigation::Refuse},
        {"\xff\xfe", Navigation::Refuse},
    };
    for (auto& c : cases) EXPECT_EQ(navigationFor(c.uri, origin), c.expected) << c.uri;
}

}  // namespace
}  // namespace vardle
