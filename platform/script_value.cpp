/*
 * Converts script values to and from JSON, recursing through arrays. The round trip can change
 * kinds: undefined comes back as null, and a 32-bit float is written as a double.
 */
#include "platform/script_value.h"

#include <cmath>

namespace vardle {

double ScriptValue::number() const {
    if (auto* i = std::get_if<int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* f = std::get_if<float>(&v_)) return static_cast<double>(*f);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    // Anything that isn't a number, a boolean included, gives NaN.
    return NAN;
}

Json ScriptValue::toJson() const {
    if (isUndefined() || isNull()) return Json();
    if (isBool()) return Json(boolean());
    if (auto* i = std::get_if<int64_t>(&v_)) return Json(*i);
    if (isFloat() || isDouble()) {
        double d = number();
        if (!std::isfinite(d)) return Json();
        return Json(d);
    }
    if (isString()) return Json(string());
    // Only an array is left at this point; any new kind needs its own branch above, or array()
    // would throw.
    Json::Array out;
    for (auto& e : array()) out.push_back(e.toJson());
    return Json(std::move(out));
}

ScriptValue ScriptValue::fromJson(const Json& j) {
    if (j.isNull()) return ScriptValue(Null{});
    if (j.isBool()) return ScriptValue(j.asBool());
    // Integers are tested before numbers in general, so that they aren't turned into doubles.
    if (j.isInteger()) return ScriptValue(j.asInt());
    if (j.isNumber()) return ScriptValue(j.asDouble());
    if (j.isString()) return ScriptValue(j.asString());
    if (j.isArray()) {
        Array out;
        for (auto& e : j.asArray()) out.push_back(fromJson(e));
        return ScriptValue(std::move(out));
    }
    // A script object has no place among the core's arguments; it reads as undefined.
    return ScriptValue();
}

}  // namespace vardle
