// Formatting of sizes, one-decimal numbers and colours, and the user-idle test. The
// operations are class operations: they keep no state.
#pragma once

#include <array>
#include <string>

#include "platform/device_registry.h"
#include "platform/script_host.h"

namespace vardle {

class vardWrapper {
  public:
    vardWrapper() = default;

    // A byte count as a size text with its unit letter: "0B", "0.00B", "975K", "4.77M".
    static std::string format(double bytes);
    // A byte count as [number text, unit letter]: ["4.8", "M"].
    static std::array<std::string, 2> formatNumber(double bytes);
    // "%.1f" of the number.
    static std::string getOneAfterDot(float number);
    // A colour "#RRGGBB" from hue in degrees, saturation and value in 0..1.
    static std::string getRGBFromH(float h, float s, float v);
    // The user has given no input for more than 200 units of 2^30 ns (about 215.8 s).
    static bool isUserIdle(DeviceRegistry& registry);

    vardWrapper* setWebView(WebView* view) {
        webView = view;
        return this;
    }

    WebView* webView = nullptr;  // kept for the page's sake; the formatting never uses it
};

}  // namespace vardle
