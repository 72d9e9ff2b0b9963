// Bytes written as hex digits in a described machine ("1F40").
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vardle {

// Two digits a byte, either case; reading stops at the first pair that isn't hex.
inline std::vector<uint8_t> hexBytes(std::string_view h) {
    auto nibble = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) {
        int hi = nibble(h[i]), lo = nibble(h[i + 1]);
        if (hi < 0 || lo < 0) break;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

}  // namespace vardle
