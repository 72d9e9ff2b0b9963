// The window's settings file and the page's size messages: any bytes give a sound place or
// none, and what is written reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/navigation_policy.h"
#include "host/window_settings.h"

using namespace vardle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    WindowPlace place = parseWindowPlace(text);
    if (place.width && (*place.width < kWindowMinSide || *place.width > kWindowMaxSide)) abort();
    if (parseWindowPlace(formatWindowPlace(place)) != place) abort();
    (void)navigationFor(std::string(text), "http://127.0.0.1:8123");
    return 0;
}
