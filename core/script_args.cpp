/*
 * Turns script values into C++ booleans, numbers, integers and texts. The strict path needs a
 * whole text to be a number: toInt32 goes through toNumber to stringToNumber, and the narrower
 * integers are cut from its result. The lenient path, leadingNumber and leadingInt32, takes the
 * number a text starts with and ignores the rest. Both read decimals with scanDecimal.
 */
#include "core/script_args.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vardle {

namespace {

bool isScriptSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads a decimal number at the start of [p, e): sign, digits, point, exponent. Returns the
// number of bytes read, 0 when there is no number.
size_t scanDecimal(const char* p, const char* e, double& out) {
    // out is written only when a number is found, so a caller checks for 0 before using it or sets
    // it beforehand.
    const char* s = p;
    if (s < e && (*s == '+' || *s == '-')) ++s;
    const char* digits = s;
    while (s < e && *s >= '0' && *s <= '9') ++s;
    // Digits on either side of the point are enough: "5." and ".5" are numbers, "." and "-" are
    // not.
    bool any = s > digits;
    if (s < e && *s == '.') {
        const char* frac = ++s;
        while (s < e && *s >= '0' && *s <= '9') ++s;
        any = any || s > frac;
    }
    if (!any) return 0;
    if (s < e && (*s == 'e' || *s == 'E')) {
        // An exponent counts only with a digit in it; otherwise s stays before the "e", so "1e"
        // reads 1 and uses one byte.
        const char* x = s + 1;
        if (x < e && (*x == '+' || *x == '-')) ++x;
        const char* xd = x;
        while (x < e && *x >= '0' && *x <= '9') ++x;
        if (x > xd) s = x;
    }
    // from_chars takes no leading plus and no bare point forms like "5." or ".5" with a sign
    // before them, so the text is rebuilt in its plain form.
    std::string text(p, s);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    if (!text.empty() && text[0] == '.') text = std::string("0") + text;
    double d = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // from_chars leaves d unchanged when the value is out of range, so the exponent's sign picks
    // the result: "1e999" becomes infinity, "1e-999" becomes 0.
    if (r.ec == std::errc::result_out_of_range) {
        auto epos = text.find_first_of("eE");
        bool tiny = epos != std::string::npos && epos + 1 < text.size() && text[epos + 1] == '-';
        d = tiny ? 0.0 : HUGE_VAL;
    }
    out = negative ? -d : d;
    return static_cast<size_t>(s - p);
}

double stringToNumber(const std::string& str) {
    const char* p = str.data();
    const char* e = p + str.size();
    while (p < e && isScriptSpace(static_cast<unsigned char>(*p))) ++p;
    while (e > p && isScriptSpace(static_cast<unsigned char>(e[-1]))) --e;
    if (p == e) return 0;
    std::string_view t(p, static_cast<size_t>(e - p));
    if (t == "Infinity" || t == "+Infinity") return HUGE_VAL;
    if (t == "-Infinity") return -HUGE_VAL;
    // A bare "0x" is too short for this branch; the decimal read below stops at the "x" and the
    // result is NaN.
    if (t.size() > 2 && t[0] == '0') {
        int base = 0;
        if (t[1] == 'x' || t[1] == 'X') base = 16;
        if (t[1] == 'o' || t[1] == 'O') base = 8;
        if (t[1] == 'b' || t[1] == 'B') base = 2;
        if (base) {
            double v = 0;
            for (char c : t.substr(2)) {
                int d = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : 99;
                // The 99 lies above each base, so one test refuses stray characters and digits too
                // large, such as the 2 in "0b12".
                if (d >= base) return NAN;
                v = v * base + d;
            }
            return v;
        }
    }
    double d;
    size_t n = scanDecimal(p, e, d);
    if (n == 0 || p + n != e) return NAN;
    return d;
}

}  // namespace

std::string toScriptString(const ScriptValue& v) {
    if (v.isUndefined()) return "undefined";
    if (v.isNull()) return "null";
    if (v.isBool()) return v.boolean() ? "true" : "false";
    if (v.isString()) return v.string();
    if (v.isNumber()) {
        double d = v.number();
        if (std::isnan(d)) return "NaN";
        if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
        return shortestDecimal(d);
    }
    // Only arrays are left by now. An undefined or null element keeps its place as empty text: [1,
    // null, 2] gives "1,,2".
    std::string out;
    bool first = true;
    for (auto& e : v.array()) {
        if (!first) out += ',';
        first = false;
        if (!e.isUndefined() && !e.isNull()) out += toScriptString(e);
    }
    return out;
}

bool toBoolean(const ScriptValue& v) {
    if (v.isUndefined() || v.isNull()) return false;
    if (v.isBool()) return v.boolean();
    if (v.isNumber()) {
        double d = v.number();
        return !(d == 0 || std::isnan(d));
    }
    if (v.isString()) return !v.string().empty();
    return true;  // an array is an object
}

double toNumber(const ScriptValue& v) {
    if (v.isUndefined()) return NAN;
    if (v.isNull()) return 0;
    if (v.isBool()) return v.boolean() ? 1 : 0;
    if (v.isNumber()) return v.number();
    if (v.isString()) return stringToNumber(v.string());
    // An array counts by its text: [] is "" and so 0, [5] is 5, [1, 2] is "1,2" and so NaN.
    return stringToNumber(toScriptString(v));
}

int32_t toInt32(const ScriptValue& v) {
    double d = toNumber(v);
    // NaN and the infinities leave here, since their remainder would be NaN, which has no defined
    // integer cast.
    if (!std::isfinite(d)) return 0;
    d = std::trunc(d);
    // Wraps instead of clamping: -12 becomes 4294967284, whose bits read as signed are -12 again,
    // and 2147483648 becomes INT32_MIN.
    double m = std::fmod(d, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

// Keeps the low 16 bits, so 65537 gives 1 and 32768 gives -32768.
int16_t toInt16(const ScriptValue& v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(toInt32(v))));
}

int8_t toInt8(const ScriptValue& v) {
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(toInt32(v))));
}

double leadingNumber(const ScriptValue& v) {
    if (v.isNumber()) return v.number();
    if (v.isBool()) return v.boolean() ? 1 : 0;
    if (!v.isString()) return 0;
    const std::string& s = v.string();
    const char* p = s.data();
    const char* e = p + s.size();
    while (p < e && isScriptSpace(static_cast<unsigned char>(*p))) ++p;
    double d = 0;
    if (scanDecimal(p, e, d) == 0) return 0;
    return d;
}

int32_t leadingInt32(const ScriptValue& v) {
    double d = leadingNumber(v);
    if (!(d == d)) return 0;
    // Clamps before the cast, which is undefined outside the int32_t range: 3000000000 gives
    // INT32_MAX here, where toInt32 would wrap it.
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

std::string textOf(const ScriptValue& v) {
    if (v.isString()) return v.string();
    if (v.isNumber()) {
        if (v.isInteger()) return std::to_string(static_cast<int64_t>(v.number()));
        return toScriptString(v);
    }
    // Differs from toScriptString, which gives "true" or "false".
    if (v.isBool()) return v.boolean() ? "1" : "0";
    return "";
}

}  // namespace vardle
