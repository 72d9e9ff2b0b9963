// Property lists: the tree of dictionaries, arrays and plain values that tools and servers
// answer with, read from its XML or binary form and written back as either.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vardle {

class PlistValue {
  public:
    using Array = std::vector<PlistValue>;
    // Keys keep the order in which the list gives them.
    using Dictionary = std::vector<std::pair<std::string, PlistValue>>;
    struct Data {
        std::string bytes;
        bool operator==(const Data&) const = default;
    };
    // Seconds since 1 January 2001, as property lists count dates.
    struct Date {
        double seconds = 0;
        bool operator==(const Date&) const = default;
    };

    PlistValue() = default;  // an empty string
    PlistValue(std::string s) : v_(std::move(s)) {}
    PlistValue(const char* s) : v_(std::string(s)) {}
    PlistValue(bool b) : v_(b) {}
    PlistValue(int64_t i) : v_(i) {}
    PlistValue(int i) : v_(static_cast<int64_t>(i)) {}
    PlistValue(double d) : v_(d) {}
    PlistValue(Data d) : v_(std::move(d)) {}
    PlistValue(Date d) : v_(d) {}
    PlistValue(Array a) : v_(std::move(a)) {}
    PlistValue(Dictionary d) : v_(std::move(d)) {}

    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }
    bool isData() const { return std::holds_alternative<Data>(v_); }
    bool isDate() const { return std::holds_alternative<Date>(v_); }
    bool isArray() const { return std::holds_alternative<Array>(v_); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(v_); }

    // The value, or nullptr when it is of another kind.
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const bool* boolean() const { return std::get_if<bool>(&v_); }
    const int64_t* integer() const { return std::get_if<int64_t>(&v_); }
    const double* real() const { return std::get_if<double>(&v_); }
    const Data* data() const { return std::get_if<Data>(&v_); }
    const Date* date() const { return std::get_if<Date>(&v_); }
    const Array* array() const { return std::get_if<Array>(&v_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&v_); }

    // The entry under key of a dictionary; nullptr when absent or when this is no dictionary.
    const PlistValue* find(std::string_view key) const;

    bool operator==(const PlistValue&) const = default;

  private:
    std::variant<std::string, bool, int64_t, double, Data, Date, Array, Dictionary> v_;
};

enum class PlistFormat { Xml, Binary };

class PropertyLists {
  public:
    virtual ~PropertyLists() = default;
    // Reads an XML or binary property list. On failure error holds a description of what is
    // wrong and the result is nullopt.
    virtual std::optional<PlistValue> read(std::string_view bytes, std::string& error) = 0;
    virtual std::string write(const PlistValue& value, PlistFormat format) = 0;
};

}  // namespace vardle
