/*
 * Turns property list bytes into a PlistValue tree and back, with libplist doing the parsing and
 * printing. Reading passes through gates in a fixed order: size, format, a scan for NUL
 * characters, the libplist parse, then a recursive copy into our own values. The scan has to come
 * before the parse, since libplist would end the process on such a text. Writing builds a libplist
 * tree from the value, prints it and copies the result out. No libplist node or buffer outlives
 * the call that made it.
 */
#include "platform/libplist_property_lists.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vardle {

namespace {

// Freeing a node frees everything below it, so only the root of a tree is held this way.
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Strings libplist hands out are ours to free.
std::string takeString(char* s) {
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

// The root is at depth 0, so nodes down to depth 128 are accepted. A refusal anywhere is passed up
// through every level: the caller gets the whole tree or nothing, never a list with gaps.
std::optional<PlistValue> convert(plist_t node, int depth) {
    if (!node || depth > LibplistPropertyLists::kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            uint64_t length = 0;
            // This pointer belongs to the node and must not be freed, unlike the copies that the
            // key and data cases receive.
            const char* s = plist_get_string_ptr(node, &length);
            return PlistValue(std::string(s ? s : "", s ? length : 0));
        }
        case PLIST_KEY: {
            // A stray key where a value belongs reads as the text it holds.
            char* s = nullptr;
            plist_get_key_val(node, &s);
            return PlistValue(takeString(s));
        }
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return PlistValue(b != 0);
        }
        case PLIST_UINT: {
            // For example, -1 arrives as 18446744073709551615 and the cast below turns it back
            // into -1.
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // Negative integers arrive as their two's complement; that is what they were.
            return PlistValue(static_cast<int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return PlistValue(d);
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            // The length is passed explicitly because data may hold zero bytes, at which a plain C
            // string would end.
            std::string data(bytes ? bytes : "", bytes ? length : 0);
            std::free(bytes);
            return PlistValue(PlistValue::Data{std::move(data)});
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Joins the two parts into one count of seconds: 10 and 500000 become 10.5.
            return PlistValue(PlistValue::Date{sec + usec / 1e6});
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            // A UID becomes an ordinary integer, so nothing in the result tells the two apart.
            return PlistValue(static_cast<int64_t>(u));
        }
        case PLIST_ARRAY: {
            PlistValue::Array a;
            uint32_t n = plist_array_get_size(node);
            a.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                auto v = convert(plist_array_get_item(node, i), depth + 1);
                if (!v) return std::nullopt;
                a.push_back(std::move(*v));
            }
            return PlistValue(std::move(a));
        }
        case PLIST_DICT: {
            PlistValue::Dictionary d;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it) return PlistValue(std::move(d));
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                // A null item marks the end of the dictionary. The iterator gives no other signal.
                if (!item) {
                    std::free(key);
                    break;
                }
                std::string k = takeString(key);
                auto v = convert(item, depth + 1);
                if (!v) {
                    // The iterator is a plain allocation with no owner, so this early return has
                    // to free it just as the normal end does.
                    std::free(it);
                    return std::nullopt;
                }
                d.emplace_back(std::move(k), std::move(*v));
            }
            std::free(it);
            return PlistValue(std::move(d));
        }
        default:
            return std::nullopt;
    }
}

// The kinds are tried in turn and a dictionary is what remains, which is why its pointer is used
// below without a test. A new kind of value needs its own branch before that point. Arrays and
// dictionaries take ownership of the nodes added to them, so the caller frees only the returned
// root.
plist_t build(const PlistValue& v) {
    if (auto* s = v.string()) return plist_new_string(s->c_str());
    if (auto* b = v.boolean()) return plist_new_bool(*b ? 1 : 0);
    if (auto* i = v.integer()) return plist_new_uint(static_cast<uint64_t>(*i));
    if (auto* r = v.real()) return plist_new_real(*r);
    if (auto* d = v.data()) return plist_new_data(d->bytes.data(), d->bytes.size());
    if (auto* t = v.date()) {
        // Converting a double that is not finite or lies outside the int32_t range is undefined,
        // so the value is made finite and clamped before the casts.
        double s = std::isfinite(t->seconds) ? t->seconds : 0;
        if (s > std::numeric_limits<int32_t>::max()) s = std::numeric_limits<int32_t>::max();
        if (s < std::numeric_limits<int32_t>::min()) s = std::numeric_limits<int32_t>::min();
        // Rounding down, not towards zero, keeps the microseconds from going negative: -1.25
        // becomes -2 seconds and 750000 microseconds.
        double whole = std::floor(s);
        return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((s - whole) * 1e6));
    }
    if (auto* a = v.array()) {
        plist_t node = plist_new_array();
        for (auto& item : *a) plist_array_append_item(node, build(item));
        return node;
    }
    plist_t node = plist_new_dict();
    for (auto& [key, item] : *v.dictionary()) plist_dict_set_item(node, key.c_str(), build(item));
    return node;
}

// libplist stops the process on a text or key with a NUL inside (it asserts that a text is as
// long as its C string), so such lists are refused before they are parsed. XML can hold a NUL
// only as a character reference.
bool xmlHasNul(std::string_view xml) {
    if (xml.find('\0') != std::string_view::npos) return true;
    for (size_t i = xml.find("&#"); i != std::string_view::npos; i = xml.find("&#", i + 2)) {
        size_t j = i + 2;
        bool hex = j < xml.size() && (xml[j] == 'x' || xml[j] == 'X');
        if (hex) ++j;
        size_t digits = j;
        while (j < xml.size() && xml[j] == '0') ++j;
        // At least one zero and then the semicolon are needed, so "&#0;" and "&#x00;" match.
        // "&#10;" stops at the 1, "&#x0A;" at the A, and "&#;" has no digits.
        if (j > digits && j < xml.size() && xml[j] == ';') return true;
    }
    return false;
}

// Reads n bytes, most significant first: 01 02 gives 258. There is no bounds check here, so
// callers must first make sure that at + n lies within b; n is at most 8, or the upper bytes would
// be shifted out.
uint64_t bigEndian(std::string_view b, size_t at, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Walks the object table of a binary list and looks into every text object. false when the
// table itself is out of bounds: the list is damaged.
bool binaryTextsFreeOfNul(std::string_view b) {
    // The smallest list has an 8-byte header and a 32-byte trailer. Without this check the
    // subtraction below would wrap round.
    if (b.size() < 8 + 32) return false;
    size_t trailer = b.size() - 32;
    size_t offsetSize = static_cast<unsigned char>(b[trailer + 6]);
    uint64_t objects = bigEndian(b, trailer + 8, 8);
    uint64_t table = bigEndian(b, trailer + 24, 8);
    // Dividing the room left by the entry size avoids the overflow that multiplying an arbitrary
    // object count could cause. Once this holds, every table entry read below ends before the
    // trailer.
    if (offsetSize < 1 || offsetSize > 8 || table >= trailer ||
        objects > (trailer - table) / offsetSize)
        return false;
    for (uint64_t k = 0; k < objects; ++k) {
        uint64_t at = bigEndian(b, table + k * offsetSize, offsetSize);
        // Objects lie between the header and the offset table, so table is the upper bound for
        // every read that follows.
        if (at < 8 || at >= table) return false;
        unsigned char marker = static_cast<unsigned char>(b[at]);
        unsigned kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6) continue;  // ASCII and UTF-16 texts
        uint64_t length = marker & 0x0F;
        size_t start = at + 1;
        // Lengths up to 14 fit in the marker's low four bits; 15 means that an integer object with
        // the real length follows. In 5F 11 01 2C, the marker 11 announces two bytes, 01 2C gives
        // 300, and the text starts three bytes further on.
        if (length == 0x0F) {
            if (start >= table) return false;
            unsigned char intMarker = static_cast<unsigned char>(b[start]);
            size_t n = size_t{1} << (intMarker & 0x0F);
            if ((intMarker >> 4) != 0x1 || n > 8 || start + 1 + n > table) return false;
            length = bigEndian(b, start + 1, n);
            start += 1 + n;
        }
        uint64_t unit = kind == 0x6 ? 2 : 1;
        // UTF-16 lengths count two-byte units, so the room left is divided by the unit size, again
        // to avoid overflow.
        if (length > (table - start) / unit) return false;
        for (uint64_t i = 0; i < length; ++i) {
            // A UTF-16 NUL is a whole unit of zeros. The bytes 01 00 00 41 have two zeros side by
            // side, but they belong to the units 0100 and 0041 and are accepted.
            bool zero = unit == 1 ? b[start + i] == '\0'
                                  : b[start + 2 * i] == '\0' && b[start + 2 * i + 1] == '\0';
            if (zero) return false;
        }
    }
    return true;
}

// A cheap test of the first character after an optional byte order mark and blanks. It only picks
// the error message and the parser; whether the text is well formed is for libplist to decide.
bool looksLikeXml(std::string_view bytes) {
    size_t i = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

}  // namespace

std::optional<PlistValue> LibplistPropertyLists::read(std::string_view bytes, std::string& error) {
    if (bytes.empty()) {
        error = "The data is empty: it is not a property list.";
        return std::nullopt;
    }
    // This limit also keeps the casts to uint32_t below exact, since 64 MiB is far under 2^32.
    if (bytes.size() > kMaxBytes) {
        error = "The data is too large to be read as a property list.";
        return std::nullopt;
    }
    bool binary = plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0;
    if (!binary && !looksLikeXml(bytes)) {
        error = "The data is not a property list: it is neither XML nor binary.";
        return std::nullopt;
    }
    if (binary ? !binaryTextsFreeOfNul(bytes) : xmlHasNul(bytes)) {
        error = binary ? "The binary property list is damaged and could not be read."
                       : "The XML property list holds a NUL character and could not be read.";
        return std::nullopt;
    }
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owned(root);
    if (!root) {
        error = binary ? "The binary property list is damaged and could not be read."
                       : "The XML property list is malformed and could not be read.";
        return std::nullopt;
    }
    // The copy shares nothing with the libplist tree, which is freed on return. The error text is
    // set only on failure.
    auto value = convert(root, 0);
    if (!value) error = "The property list nests too deeply or holds a value of no known kind.";
    return value;
}

std::string LibplistPropertyLists::write(const PlistValue& value, PlistFormat format) {
    PlistPtr root(build(value));
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::Binary) {
        plist_to_bin(root.get(), &out, &length);
    } else {
        plist_to_xml(root.get(), &out, &length);
    }
    // Copied before the buffer goes back to libplist through the release function for its format.
    // If no buffer was produced, the result is empty.
    std::string bytes(out ? out : "", out ? length : 0);
    if (format == PlistFormat::Binary)
        plist_to_bin_free(out);
    else
        plist_to_xml_free(out);
    return bytes;
}

}  // namespace vardle
