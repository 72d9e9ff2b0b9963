// What crosses the script boundary between the page and the core.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/json.h"

namespace vardle {

struct Undefined {
    bool operator==(const Undefined&) const { return true; }
};
struct Null {
    bool operator==(const Null&) const { return true; }
};

// Numbers keep the kind the operation produced (integer, 32-bit or 64-bit float) so that the
// page receives what a web view would show: a 32-bit float 90.909088 reaches the page as the
// shortest decimal of its double widening, 90.90908813476562.
class ScriptValue {
  public:
    using Array = std::vector<ScriptValue>;

    ScriptValue() = default;
    ScriptValue(Null) : v_(Null{}) {}
    ScriptValue(bool b) : v_(b) {}
    ScriptValue(int i) : v_(static_cast<int64_t>(i)) {}
    ScriptValue(int64_t i) : v_(i) {}
    ScriptValue(float f) : v_(f) {}
    ScriptValue(double d) : v_(d) {}
    ScriptValue(const char* s) : v_(std::string(s)) {}
    ScriptValue(std::string s) : v_(std::move(s)) {}
    ScriptValue(Array a) : v_(std::move(a)) {}

    bool isUndefined() const { return std::holds_alternative<Undefined>(v_); }
    bool isNull() const { return std::holds_alternative<Null>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(v_); }
    bool isFloat() const { return std::holds_alternative<float>(v_); }
    bool isDouble() const { return std::holds_alternative<double>(v_); }
    bool isNumber() const { return isInteger() || isFloat() || isDouble(); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isArray() const { return std::holds_alternative<Array>(v_); }

    bool boolean() const { return std::get<bool>(v_); }
    // The number as the script engine holds it: a 64-bit float.
    double number() const;
    const std::string& string() const { return std::get<std::string>(v_); }
    const Array& array() const { return std::get<Array>(v_); }

    bool operator==(const ScriptValue& o) const { return v_ == o.v_; }

    // The wire form. Undefined and null both travel as null; non-finite numbers as null too,
    // since JSON has no word for them.
    Json toJson() const;
    // From the wire: integers written without a point or exponent stay integers.
    static ScriptValue fromJson(const Json& j);

  private:
    std::variant<Undefined, Null, bool, int64_t, float, double, std::string, Array> v_;
};

}  // namespace vardle
