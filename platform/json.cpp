/*
 * Holds JSON documents as Json values and moves them to and from text. Reading starts in
 * parseJson: lone surrogate escapes are mended, then the library's parser sends events to Builder,
 * which assembles the document on a stack. Writing walks the document in dumpTo and leaves only
 * the strings to the library. Merge patches are applied by converting to the library's ordered
 * type and back. The const accessors answer a mismatched type with a fallback or a shared empty
 * value.
 */
#include "platform/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace vardle {

namespace {
// The accessors return references, so a missing value needs an object that outlives the call;
// these four serve for that.
const Json kNull;
const std::string kEmptyString;
const Json::Array kEmptyArray;
const Json::Object kEmptyObject;
}  // namespace

double Json::asDouble(double fallback) const {
    if (auto* i = std::get_if<int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    return fallback;
}

// Fractions are cut towards zero: -2.7 gives -2. Casting a double outside the int64_t range is
// undefined, so anything from 9.2e18 up, just below 2^63, becomes the largest integer, and
// likewise at the negative end. NaN and the infinities give the fallback.
int64_t Json::asInt(int64_t fallback) const {
    if (auto* i = std::get_if<int64_t>(&v_)) return *i;
    if (auto* d = std::get_if<double>(&v_)) {
        if (!std::isfinite(*d)) return fallback;
        if (*d >= 9.2e18) return std::numeric_limits<int64_t>::max();
        if (*d <= -9.2e18) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(*d);
    }
    return fallback;
}

const std::string& Json::asString() const {
    auto* s = std::get_if<std::string>(&v_);
    return s ? *s : kEmptyString;
}
const Json::Array& Json::asArray() const {
    auto* a = std::get_if<Array>(&v_);
    return a ? *a : kEmptyArray;
}
const Json::Object& Json::asObject() const {
    auto* o = std::get_if<Object>(&v_);
    return o ? *o : kEmptyObject;
}
// Asking for the mutable array turns any other kind of value into an empty array, and its former
// content is lost. object() does the same for objects.
Json::Array& Json::array() {
    if (!isArray()) v_ = Array{};
    return std::get<Array>(v_);
}
Json::Object& Json::object() {
    if (!isObject()) v_ = Object{};
    return std::get<Object>(v_);
}

// A linear search in stored order. A value that is no object gives null just as a missing key
// does, which lets at() walk through mismatched steps without testing types.
const Json* Json::find(std::string_view key) const {
    auto* o = std::get_if<Object>(&v_);
    if (!o) return nullptr;
    for (auto& [k, v] : *o)
        if (k == key) return &v;
    return nullptr;
}

const Json& Json::operator[](std::string_view key) const {
    const Json* j = find(key);
    return j ? *j : kNull;
}

// The first step that is missing ends the walk with the shared null; an empty path gives this
// value itself.
const Json& Json::at(std::initializer_list<std::string_view> path) const {
    const Json* j = this;
    for (auto key : path) {
        j = j->find(key);
        if (!j) return kNull;
    }
    return *j;
}

// An existing key keeps its place and only its value changes; a new key goes to the end. A value
// that isn't an object is first replaced by an empty one, through object().
void Json::set(std::string key, Json value) {
    auto& o = object();
    for (auto& [k, v] : o)
        if (k == key) {
            v = std::move(value);
            return;
        }
    o.emplace_back(std::move(key), std::move(value));
}

// to_chars without a precision writes the fewest digits that read back as the same double. A whole
// double such as 2.0 comes out as "2", which parses as an integer afterwards. The test for 0 also
// turns -0 into "0", and JSON has no text for NaN or infinity, hence "null".
std::string shortestDecimal(double d) {
    if (!std::isfinite(d)) return "null";
    if (d == 0) return "0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

namespace {

using Ordered = nlohmann::ordered_json;

// Our document as the library's, for patching.
Ordered toOrdered(const Json& j) {
    if (j.isBool()) return j.asBool();
    // Integers are taken before the general number test, so that large ones don't lose digits by
    // passing through a double.
    if (j.isInteger()) return j.asInt();
    if (j.isNumber()) return j.asDouble();
    if (j.isString()) return j.asString();
    if (j.isArray()) {
        Ordered a = Ordered::array();
        for (auto& e : j.asArray()) a.push_back(toOrdered(e));
        return a;
    }
    if (j.isObject()) {
        Ordered o = Ordered::object();
        for (auto& [k, v] : j.asObject()) o[k] = toOrdered(v);
        return o;
    }
    return nullptr;
}

Json fromOrdered(const Ordered& o) {
    switch (o.type()) {
        case Ordered::value_t::boolean:
            return Json(o.get<bool>());
        case Ordered::value_t::number_integer:
            return Json(o.get<int64_t>());
        case Ordered::value_t::number_unsigned: {
            auto u = o.get<uint64_t>();
            if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return Json(static_cast<int64_t>(u));
            // An integer above 2^63 - 1 doesn't fit int64_t and is kept as the nearest double.
            return Json(static_cast<double>(u));
        }
        case Ordered::value_t::number_float:
            return Json(o.get<double>());
        case Ordered::value_t::string:
            return Json(o.get_ref<const std::string&>());
        case Ordered::value_t::array: {
            Json::Array a;
            a.reserve(o.size());
            for (auto& e : o) a.push_back(fromOrdered(e));
            return Json(std::move(a));
        }
        case Ordered::value_t::object: {
            Json::Object m;
            m.reserve(o.size());
            for (auto& [k, v] : o.items()) m.emplace_back(k, fromOrdered(v));
            return Json(std::move(m));
        }
        default:
            return Json();
    }
}

// Builds our document straight from the library's parser events, refusing nesting deeper
// than the limit before it is built.
class Builder : public nlohmann::json_sax<Ordered> {
  public:
    // maxDepth counts the containers open at once: with 2, "[[1]]" is accepted and "[[[1]]]" is
    // refused at its third bracket.
    explicit Builder(int maxDepth) : maxDepth_(maxDepth) {}

    bool null() override { return put(Json()); }
    bool boolean(bool b) override { return put(Json(b)); }
    bool number_integer(number_integer_t i) override { return put(Json(static_cast<int64_t>(i))); }
    // The parser reports integers without a minus sign here, so ordinary ones like 5 take this
    // path and are stored as int64_t.
    bool number_unsigned(number_unsigned_t u) override {
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return put(Json(static_cast<int64_t>(u)));
        return put(Json(static_cast<double>(u)));
    }
    bool number_float(number_float_t d, const string_t&) override { return put(Json(d)); }
    bool string(string_t& s) override { return put(Json(std::move(s))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(Json(Json::Object{})); }
    // The key waits in the innermost container's slot until its value is complete.
    bool key(string_t& k) override {
        keys_.back() = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json(Json::Array{})); }
    bool end_array() override { return close(); }
    // Only the first error is kept. The parser's position counts the characters read, so the
    // offending one is at position - 1: position 3 gives offset 2. Returning false stops the
    // parse.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        if (error_.empty()) {
            // "[json.exception.parse_error.101] parse error at line 1, column 2: why" and
            // "[json.exception.out_of_range.406] why": the why.
            std::string what = ex.what();
            if (auto end = what.find("] "); what.starts_with('[') && end != std::string::npos)
                what.erase(0, end + 2);
            if (auto colon = what.find(": ");
                what.starts_with("parse error") && colon != std::string::npos)
                what.erase(0, colon + 2);
            error_ = what;
            offset_ = position > 0 ? position - 1 : 0;
        }
        return false;
    }

    Json result;
    std::string error_;
    size_t offset_ = 0;

  private:
    // offset_ stays 0 for failures raised here, as no position is known.
    bool fail(const char* why) {
        error_ = why;
        return false;
    }
    // A finished value goes into the innermost open container, or becomes the result when none is
    // open. Members go through set(), so {"a":1,"a":2} ends with a single "a" holding 2.
    bool put(Json v) {
        if (stack_.empty()) {
            result = std::move(v);
        } else if (stack_.back().isArray()) {
            stack_.back().array().push_back(std::move(v));
        } else {
            stack_.back().set(keys_.back(), std::move(v));
        }
        return true;
    }
    bool open(Json container) {
        if (static_cast<int>(stack_.size()) >= maxDepth_) return fail("nested too deeply");
        stack_.push_back(std::move(container));
        // Arrays get a key slot too, though they don't use it, so that both stacks keep the same
        // height and close() can pop them together.
        keys_.emplace_back();
        return true;
    }
    bool close() {
        // The container must leave both stacks before put(): then the back of each belongs to the
        // parent, and the container is stored there under the parent's waiting key. In {"a":[1]},
        // closing the array puts it under "a".
        Json done = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        return put(std::move(done));
    }

    int maxDepth_;
    std::vector<Json> stack_;
    std::vector<std::string> keys_;
};

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
    // Bytes that are not UTF-8 become U+FFFD, so any text the core produces makes valid JSON.
    out += Ordered(std::string(s)).dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

namespace {

// The structure is printed here rather than by the library: its floating-point text is not
// always the shortest correctly rounded one (90.90908813476563 for 1000/11 as a 32-bit float,
// where a web view shows 90.90908813476562), and the page must receive what a web view shows.
void dumpTo(std::string& out, const Json& j) {
    if (j.isNull()) {
        out += "null";
    } else if (j.isBool()) {
        out += j.asBool() ? "true" : "false";
    } else if (j.isInteger()) {
        out += std::to_string(j.asInt());
    } else if (j.isNumber()) {
        out += shortestDecimal(j.asDouble());
    } else if (j.isString()) {
        appendJsonString(out, j.asString());
    } else if (j.isArray()) {
        out += '[';
        // Empty before the first element and a comma from then on, so no trailing comma appears.
        const char* separator = "";
        for (auto& e : j.asArray()) {
            out += separator;
            separator = ",";
            dumpTo(out, e);
        }
        out += ']';
    } else {
        out += '{';
        const char* separator = "";
        for (auto& [k, v] : j.asObject()) {
            out += separator;
            separator = ",";
            appendJsonString(out, k);
            out += ':';
            dumpTo(out, v);
        }
        out += '}';
    }
}

}  // namespace

std::string Json::dump() const {
    std::string out;
    dumpTo(out, *this);
    return out;
}

// Follows JSON Merge Patch: {"a":1,"b":2} patched with {"a":null,"c":3} gives {"b":2,"c":3}.
// Nested objects are merged, arrays are replaced whole, and a patch that is no object replaces the
// entire document.
void Json::mergePatch(const Json& patch) {
    Ordered target = toOrdered(*this);
    target.merge_patch(toOrdered(patch));
    *this = fromOrdered(target);
}

namespace {

bool isHexEscape(std::string_view t, size_t i, char lo, char hi) {
    // "\uDxxx" with its third hex digit between lo and hi.
    if (i + 6 > t.size() || t[i] != '\\' || t[i + 1] != 'u') return false;
    char d = static_cast<char>(t[i + 2] | 0x20), r = static_cast<char>(t[i + 3] | 0x20);
    return d == 'd' && r >= lo && r <= hi;
}

// A page's script may send a string holding half of a surrogate pair (a text cut in the middle
// of one): its escape becomes U+FFFD, as the web view itself shows it, rather than failing the
// whole call. Escapes keep their length, so error offsets still point into the text as sent.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view t) {
    // nullopt means nothing was replaced, and the caller then parses the original without a copy.
    if (t.find("\\u") == std::string_view::npos) return std::nullopt;
    std::optional<std::string> out;
    bool inString = false;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
        } else if (c == '\\' && i + 1 < t.size()) {
            // A first half has 8 to b as its third-from-last digit, a second half c to f. The look
            // at i + 6 may pass the end of the text; isHexEscape checks the length itself.
            if (isHexEscape(t, i, '8', 'b') && isHexEscape(t, i + 6, 'c', 'f')) {
                i += 11;  // a whole pair
            } else if (isHexEscape(t, i, '8', 'f')) {
                if (!out) out.emplace(t);
                // Both escapes are six characters long, so i means the same place in t and in the
                // copy.
                out->replace(i, 6, "\\ufffd");
                i += 5;
            } else {
                ++i;  // the escaped character
            }
        }
    }
    return out;
}

}  // namespace

std::variant<Json, JsonError> parseJson(std::string_view original, int maxDepth) {
    // text may point into mended, which therefore has to live until the parse is over.
    auto mended = withLoneSurrogatesReplaced(original);
    std::string_view text = mended ? std::string_view(*mended) : original;
    Builder builder(maxDepth);
    // The last argument makes the parse strict: anything but blanks after the first value, as in
    // "1 2", is an error.
    bool ok = Ordered::sax_parse(text.begin(), text.end(), &builder,
                                 nlohmann::detail::input_format_t::json, true);
    if (!ok) {
        if (builder.error_.empty()) builder.error_ = "not a JSON text";
        return JsonError{builder.error_, builder.offset_};
    }
    return std::move(builder.result);
}

}  // namespace vardle
