// Text encodings: UTF-8 checks and the reading of 8-bit text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vardle {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one
// (overlong forms, surrogates and code points beyond U+10FFFF are not).
size_t utf8SequenceLength(std::string_view s, size_t i);

bool isValidUtf8(std::string_view s);

// Each byte read as the Latin-1 character of that number, written as UTF-8.
std::string latin1ToUtf8(std::string_view s);

// The bytes as they are when they are UTF-8, else read as Latin-1: always a text.
std::string utf8OrLatin1(std::string_view s);

}  // namespace vardle
