/*
 * Decodes hex text into a byte string; bad input isn't reported, it just gives fewer bytes.
 */
#include "platform/machine/hex_bytes.h"

#include "platform/hex_digits.h"

namespace vardle {

std::string hexBytes(const std::string& hex) {
    auto nibble = hexDigitValue;
    std::string out;
    // An odd last digit is dropped: "c32" gives the one byte 0xc3.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

}  // namespace vardle
