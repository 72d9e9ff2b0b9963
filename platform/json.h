// A small JSON document type: the machine file, the repl's lines and the page's wire format.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vardle {

class Json {
  public:
    using Array = std::vector<Json>;
    // Members keep the order in which they were written, so events print as built.
    using Object = std::vector<std::pair<std::string, Json>>;

    Json() = default;  // null
    Json(std::nullptr_t) {}
    Json(bool b) : v_(b) {}
    Json(int i) : v_(static_cast<int64_t>(i)) {}
    Json(int64_t i) : v_(i) {}
    Json(uint32_t i) : v_(static_cast<int64_t>(i)) {}
    Json(double d) : v_(d) {}
    Json(const char* s) : v_(std::string(s)) {}
    Json(std::string s) : v_(std::move(s)) {}
    Json(std::string_view s) : v_(std::string(s)) {}
    Json(Array a) : v_(std::move(a)) {}
    Json(Object o) : v_(std::move(o)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(v_); }
    bool isNumber() const { return isInteger() || std::holds_alternative<double>(v_); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isArray() const { return std::holds_alternative<Array>(v_); }
    bool isObject() const { return std::holds_alternative<Object>(v_); }

    bool asBool(bool fallback = false) const { return isBool() ? std::get<bool>(v_) : fallback; }
    double asDouble(double fallback = 0) const;
    int64_t asInt(int64_t fallback = 0) const;
    const std::string& asString() const;  // empty text when not a string
    const Array& asArray() const;         // empty when not an array
    const Object& asObject() const;       // empty when not an object
    Array& array();                       // makes this an array when it is not one
    Object& object();                     // makes this an object when it is not one

    // Member lookup; null when absent or when this is not an object.
    const Json& operator[](std::string_view key) const;
    const Json* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, Json value);
    // Follows a path of member names ("host", "vm", "free").
    const Json& at(std::initializer_list<std::string_view> path) const;

    std::string dump() const;

    // RFC 7386: null members remove, objects merge, anything else replaces.
    void mergePatch(const Json& patch);

    bool operator==(const Json& o) const { return v_ == o.v_; }

  private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Array, Object> v_;
};

struct JsonError {
    std::string message;
    size_t offset = 0;
};

// Parses one JSON text. Nesting deeper than maxDepth or trailing text is an error.
std::variant<Json, JsonError> parseJson(std::string_view text, int maxDepth = 64);

// Appends the JSON string form of s. Bytes that are not valid UTF-8 become U+FFFD, so any
// text the core produces makes valid JSON.
void appendJsonString(std::string& out, std::string_view s);

// The shortest decimal text that reads back as d (what a web view prints for a number).
std::string shortestDecimal(double d);

}  // namespace vardle
