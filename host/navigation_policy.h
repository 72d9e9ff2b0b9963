// What the widget's web view may load. The window shows the widget's own pages and nothing
// else: a link elsewhere opens in the user's browser, and anything that would reach a file,
// run a script from an address or leave for an unknown scheme is refused.
#pragma once

#include <string>

namespace vardle {

enum class Navigation {
    Load,         // one of the widget's own pages: the web view goes there
    OpenOutside,  // a web page or mail address: the user's browser gets it, the view stays
    Refuse,       // nothing happens
};

// pageOrigin is the origin the widget is served from ("http://127.0.0.1:PORT").
Navigation navigationFor(const std::string& uri, const std::string& pageOrigin);

}  // namespace vardle
