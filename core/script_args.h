// Conversion of script values, in one place: the script engine's own rules for typed
// parameters, and the reading rules of operations that take a value unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "platform/script_value.h"

namespace vardle {

// ECMAScript ToBoolean, ToNumber and ToInt32.
bool toBoolean(const ScriptValue& v);
double toNumber(const ScriptValue& v);
int32_t toInt32(const ScriptValue& v);
// ToInt32, then narrowed to the width as a C cast of the engine's bridge would.
int16_t toInt16(const ScriptValue& v);
int8_t toInt8(const ScriptValue& v);

// A value taken unchanged and read as a number: a number as it is, a text by its leading
// numeric part ("12abc" reads 12, "abc" reads 0), anything else 0.
double leadingNumber(const ScriptValue& v);
// The same read as a 32-bit integer: the fraction truncated, NaN 0, beyond the range its end.
int32_t leadingInt32(const ScriptValue& v);
// A value taken unchanged and read as a text: a text as it is, a number in its decimal
// form, anything else the empty text.
std::string textOf(const ScriptValue& v);

// The text form a script engine gives a value (ToString), used for arrays read as numbers.
std::string toScriptString(const ScriptValue& v);

}  // namespace vardle
