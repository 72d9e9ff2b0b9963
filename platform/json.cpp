#include "platform/json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vardle {

namespace {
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
Json::Array& Json::array() {
    if (!isArray()) v_ = Array{};
    return std::get<Array>(v_);
}
Json::Object& Json::object() {
    if (!isObject()) v_ = Object{};
    return std::get<Object>(v_);
}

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

const Json& Json::at(std::initializer_list<std::string_view> path) const {
    const Json* j = this;
    for (auto key : path) {
        j = j->find(key);
        if (!j) return kNull;
    }
    return *j;
}

void Json::set(std::string key, Json value) {
    auto& o = object();
    for (auto& [k, v] : o)
        if (k == key) {
            v = std::move(value);
            return;
        }
    o.emplace_back(std::move(key), std::move(value));
}

void Json::mergePatch(const Json& patch) {
    if (!patch.isObject()) {
        *this = patch;
        return;
    }
    auto& o = object();
    for (auto& [key, value] : patch.asObject()) {
        auto it = o.begin();
        while (it != o.end() && it->first != key) ++it;
        if (value.isNull()) {
            if (it != o.end()) o.erase(it);
        } else if (it != o.end()) {
            it->second.mergePatch(value);
        } else {
            Json fresh;
            fresh.mergePatch(value);
            o.emplace_back(key, std::move(fresh));
        }
    }
}

std::string shortestDecimal(double d) {
    if (!std::isfinite(d)) return "null";
    if (d == 0) return "0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t utf8SequenceLength(std::string_view s, size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            size_t len = utf8SequenceLength(s, i);
            if (len == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s.substr(i, len));
                i += len;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

namespace {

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
        bool first = true;
        for (auto& e : j.asArray()) {
            if (!first) out += ',';
            first = false;
            dumpTo(out, e);
        }
        out += ']';
    } else {
        out += '{';
        bool first = true;
        for (auto& [k, v] : j.asObject()) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, k);
            out += ':';
            dumpTo(out, v);
        }
        out += '}';
    }
}

class Parser {
  public:
    Parser(std::string_view text, int maxDepth) : s_(text), maxDepth_(maxDepth) {}

    std::variant<Json, JsonError> run() {
        Json j;
        if (!value(j, 0)) return JsonError{error_, pos_};
        skipSpace();
        if (pos_ != s_.size()) return JsonError{"unexpected text after the value", pos_};
        return j;
    }

  private:
    std::string_view s_;
    size_t pos_ = 0;
    int maxDepth_;
    std::string error_;

    bool fail(const char* why) {
        error_ = why;
        return false;
    }
    void skipSpace() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return fail("unknown word");
        pos_ += word.size();
        return true;
    }

    bool value(Json& out, int depth) {
        if (depth > maxDepth_) return fail("nested too deeply");
        skipSpace();
        if (pos_ >= s_.size()) return fail("unexpected end of text");
        char c = s_[pos_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            std::string str;
            if (!string(str)) return false;
            out = Json(std::move(str));
            return true;
        }
        if (c == 't') return literal("true") && (out = Json(true), true);
        if (c == 'f') return literal("false") && (out = Json(false), true);
        if (c == 'n') return literal("null") && (out = Json(), true);
        return number(out);
    }

    bool number(Json& out) {
        size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        size_t digits = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        if (pos_ == digits) return fail("expected a value");
        if (s_[digits] == '0' && pos_ - digits > 1) return fail("leading zero in a number");
        bool integral = true;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            integral = false;
            ++pos_;
            size_t frac = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            if (pos_ == frac) return fail("expected digits after the point");
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            size_t exp = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            if (pos_ == exp) return fail("expected digits in the exponent");
        }
        const char* b = s_.data() + start;
        const char* e = s_.data() + pos_;
        if (integral) {
            int64_t i;
            auto r = std::from_chars(b, e, i);
            if (r.ec == std::errc() && r.ptr == e) {
                out = Json(i);
                return true;
            }
        }
        double d;
        auto r = std::from_chars(b, e, d);
        if (r.ec == std::errc::result_out_of_range) {
            d = (*b == '-') ? -HUGE_VAL : HUGE_VAL;
            // An underflow reads as 0, as a browser's parser has it.
            bool tiny = false;
            for (const char* p = b; p < e; ++p)
                if (*p == 'e' || *p == 'E') tiny = (p + 1 < e && p[1] == '-');
            if (tiny) d = (*b == '-') ? -0.0 : 0.0;
        } else if (r.ec != std::errc()) {
            return fail("bad number");
        }
        out = Json(d);
        return true;
    }

    static void appendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool hex4(uint32_t& v) {
        if (pos_ + 4 > s_.size()) return fail("short \\u escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        return true;
    }

    bool string(std::string& out) {
        ++pos_;  // opening quote
        while (true) {
            if (pos_ >= s_.size()) return fail("unterminated string");
            char c = s_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return fail("unterminated string");
            char e = s_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
                        size_t save = pos_;
                        pos_ += 2;
                        uint32_t lo;
                        if (!hex4(lo)) return false;
                        if (lo >= 0xDC00 && lo <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        } else {
                            pos_ = save;
                            cp = 0xFFFD;
                        }
                    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                        cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    return fail("bad escape");
            }
        }
    }

    bool array(Json& out, int depth) {
        ++pos_;
        Json::Array a;
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            out = Json(std::move(a));
            return true;
        }
        while (true) {
            Json e;
            if (!value(e, depth + 1)) return false;
            a.push_back(std::move(e));
            skipSpace();
            if (pos_ >= s_.size()) return fail("unterminated array");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') {
                ++pos_;
                out = Json(std::move(a));
                return true;
            }
            return fail("expected , or ] in an array");
        }
    }

    bool object(Json& out, int depth) {
        ++pos_;
        Json o = Json(Json::Object{});
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            out = std::move(o);
            return true;
        }
        while (true) {
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '"') return fail("expected a member name");
            std::string key;
            if (!string(key)) return false;
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != ':') return fail("expected : after a name");
            ++pos_;
            Json v;
            if (!value(v, depth + 1)) return false;
            o.set(std::move(key), std::move(v));
            skipSpace();
            if (pos_ >= s_.size()) return fail("unterminated object");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == '}') {
                ++pos_;
                out = std::move(o);
                return true;
            }
            return fail("expected , or } in an object");
        }
    }
};

}  // namespace

std::string Json::dump() const {
    std::string out;
    dumpTo(out, *this);
    return out;
}

std::variant<Json, JsonError> parseJson(std::string_view text, int maxDepth) {
    return Parser(text, maxDepth).run();
}

}  // namespace vardle
