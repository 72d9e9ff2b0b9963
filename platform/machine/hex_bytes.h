// Bytes written as hexadecimal text in a machine description ("c328").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vardle {

// The bytes of pairs of hex digits, up to the first pair that is not one.
std::string hexBytes(const std::string& hex);
// The same bytes as numbers.
inline std::vector<uint8_t> hexByteValues(const std::string& hex) {
    std::string bytes = hexBytes(hex);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace vardle
