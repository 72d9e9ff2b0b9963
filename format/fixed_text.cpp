#include "format/fixed_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vardle {

std::string fixedText(double v, int decimals, const char* suffix) {
    static constexpr uint64_t kScale[] = {1, 10, 100, 1000, 10000};
    bool common = decimals >= 0 && decimals <= 4 && std::isfinite(v) && !std::signbit(v) &&
                  v < 1125899906842624.0;  // 2^50
    if (!common) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.*f%s", decimals, v, suffix);
        return buf;
    }
    // v = mantissa * 2^exponent exactly; the scaled value mantissa * 10^decimals fits in 64
    // bits (2^53 * 10^4 < 2^67 would not, so the mantissa is taken at its true width).
    int exponent = 0;
    double fraction = std::frexp(v, &exponent);  // v = fraction * 2^exponent, 0.5 <= fraction < 1
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    if (mantissa != 0 && exponent < 0) {  // trailing zero bits dropped, the value kept
        int zeros = std::min(__builtin_ctzll(mantissa), -exponent);
        mantissa >>= zeros;
        exponent += zeros;
    }
    uint64_t scaled = 0;
    if (__builtin_mul_overflow(mantissa, kScale[decimals], &scaled)) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.*f%s", decimals, v, suffix);
        return buf;
    }
    uint64_t q = 0;
    if (exponent >= 0) {
        q = scaled << exponent;  // v < 2^50 keeps this within 64 bits
    } else if (exponent > -64) {
        unsigned shift = static_cast<unsigned>(-exponent);
        q = scaled >> shift;
        uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    } else {
        char buf[512];  // the tiniest values: printf's own rounding
        std::snprintf(buf, sizeof buf, "%.*f%s", decimals, v, suffix);
        return buf;
    }
    std::string out = std::to_string(q / kScale[decimals]);
    if (decimals > 0) {
        std::string part = std::to_string(q % kScale[decimals]);
        out += '.';
        out.append(static_cast<size_t>(decimals) - part.size(), '0');
        out += part;
    }
    out += suffix;
    return out;
}

}  // namespace vardle
