#include "host/navigation_policy.h"

#include <glib.h>

namespace vardle {

namespace {

std::string originOf(GUri* uri) {
    std::string origin = g_uri_get_scheme(uri);
    origin += "://";
    origin += g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    if (g_uri_get_port(uri) > 0) origin += ":" + std::to_string(g_uri_get_port(uri));
    return origin;
}

}  // namespace

Navigation navigationFor(const std::string& text, const std::string& pageOrigin) {
    // Control characters and spaces have no place in an address the view is asked to load;
    // they are how a crafted link hides what it is.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return Navigation::Refuse;
    // about:blank is what a view shows before its first page and while it is torn down.
    if (text == "about:blank") return Navigation::Load;
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return Navigation::Refuse;
    std::string scheme = g_uri_get_scheme(uri);
    Navigation answer = Navigation::Refuse;
    if (scheme == "http" || scheme == "https") {
        // Credentials in an address are a way to make one host look like another.
        if (g_uri_get_userinfo(uri) != nullptr) {
            answer = Navigation::Refuse;
        } else if (originOf(uri) == pageOrigin) {
            answer = Navigation::Load;
        } else if (g_uri_get_host(uri) && *g_uri_get_host(uri)) {
            answer = Navigation::OpenOutside;
        }
    } else if (scheme == "mailto") {
        answer = Navigation::OpenOutside;
    }
    g_uri_unref(uri);
    return answer;
}

}  // namespace vardle
