// Bytes written as hexadecimal text in a machine description ("c328").
#pragma once

#include <string>

namespace vardle {

// The bytes of pairs of hex digits, up to the first pair that is not one.
std::string hexBytes(const std::string& hex);

}  // namespace vardle
