#include "format/vard_wrapper.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "format/fixed_text.h"
#include "platform/registry_names.h"

namespace vardle {

namespace {

// The units switch near powers of 999, not of 1,024, so that a text never needs four digits.
struct SizeUnit {
    double divisor;
    char letter;
};

// The unit of x, or nullptr below 999 (negative and not-a-number included).
const SizeUnit* unitOf(double x) {
    static const SizeUnit k{1024.0, 'K'}, m{1048576.0, 'M'}, g{1073741824.0, 'G'},
        t{1099511627776.0, 'T'};
    if (x >= 999.0 && x <= 998001.0) return &k;
    if (x > 998001.0 && x <= 997002999.0) return &m;
    if (x > 997002999.0 && x <= 996006035456.0) return &g;
    if (x > 996006035456.0) return &t;
    return nullptr;
}

// The whole printf text, however long: "%.0f" of a huge number has hundreds of digits.
template <typename... A>
std::string printed(const char* format, A... args) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, format, args...);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

// A channel product clamped into a byte, truncated toward zero. A product that is not a
// number (a hue that isn't one) gives 0 rather than an undefined conversion.
int channel(float c) {
    float product = c * 255.0f;
    if (std::isnan(product)) return 0;
    if (product < 0) return 0;
    if (product > 255) return 255;
    return static_cast<int>(product);
}

}  // namespace

std::string vardWrapper::format(double x) {
    const SizeUnit* unit = unitOf(x);
    if (!unit) return x == 0 ? "0B" : printed("%.2f%c", 0.0, 'B');
    double y = x / unit->divisor;
    // The same texts as printf's, without its general conversion: the storage panel formats
    // two sizes a volume at every refresh.
    const char suffix[2] = {unit->letter, '\0'};
    if (unit->letter == 'K') return fixedText(y, 0, "K");
    if (y < 10) return fixedText(y, 2, suffix);
    if (y < 100) return fixedText(y, 1, suffix);
    return fixedText(y, 0, suffix);
}

std::array<std::string, 2> vardWrapper::formatNumber(double x) {
    const SizeUnit* unit = unitOf(x);
    if (!unit) return {x == 0 ? "0" : "0.0", "B"};
    double y = x / unit->divisor;
    std::string letter(1, unit->letter);
    if (unit->letter == 'K') return {printed("%.0f", y), letter};
    return {printed(y >= 100 ? "%.0f" : "%.1f", y), letter};
}

std::string vardWrapper::getOneAfterDot(float number) {
    return printed("%.1f", static_cast<double>(number));
}

std::string vardWrapper::getRGBFromH(float hue, float s, float v) {
    float r, g, b;
    if (s == 0) {
        r = g = b = v;
    } else {
        float h = hue / 60.0f;
        float fl = std::floor(h);
        // A hue too large for an int lands in the last sector, as any sector above 4 does.
        int i = std::isfinite(fl) && std::fabs(fl) < 1e9f ? static_cast<int>(fl) : 5;
        float f = h - static_cast<float>(i);
        float p = (1 - s) * v;
        float q = (1 - s * f) * v;
        float t = (1 - (1 - f) * s) * v;
        switch (i) {
            case 0:
                r = v, g = t, b = p;
                break;
            case 1:
                r = q, g = v, b = p;
                break;
            case 2:
                r = p, g = v, b = t;
                break;
            case 3:
                r = p, g = q, b = v;
                break;
            case 4:
                r = t, g = p, b = v;
                break;
            default:
                r = v, g = p, b = q;
                break;
        }
    }
    return printed("#%02X%02X%02X", channel(r), channel(g), channel(b));
}

bool vardWrapper::isUserIdle(DeviceRegistry& registry) {
    auto services = registry.matchingServices(registry::kHIDSystemClass);
    if (services.empty() || !services.front().properties) return false;
    const RegistryProperties& properties = *services.front().properties;
    auto it = properties.find(registry::kHIDIdleTime);
    if (it == properties.end()) return false;

    uint64_t idle = 0;
    if (auto* data = std::get_if<RegistryData>(&it->second)) {
        // Shorter than the 8 bytes of the count: treated as missing, never read past its end.
        if (data->bytes.size() < sizeof idle) return false;
        std::memcpy(&idle, data->bytes.data(), sizeof idle);
    } else if (auto* n = std::get_if<int64_t>(&it->second)) {
        idle = static_cast<uint64_t>(*n);
    } else if (auto* d = std::get_if<double>(&it->second)) {
        if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18) return false;
        idle = static_cast<uint64_t>(static_cast<int64_t>(*d));
    } else {
        return false;
    }
    return (idle >> 30) > 200;
}

}  // namespace vardle
