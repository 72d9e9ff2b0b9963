/*
 * Reads one integer out of a property list held in memory. revisionFromPropertyList parses it with
 * libplist and chooses a conversion by the value's type; texts go through leadingInteger, and
 * every conversion ends in clampToInt.
 */
#include "installer/revision.h"

#include <plist/plist.h>

#include <climits>
#include <cstdint>
#include <memory>

namespace olvarin {

namespace {

// The bounds are tested before the cast because converting an out-of-range floating value to int
// is undefined.
int clampToInt(long double value) {
    if (value >= static_cast<long double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<long double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

int leadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stops long digit runs before they overflow, yet leaves room for INT_MIN: "-2147483648"
        // is read whole, while "99999999999" stops at 9999999999 and becomes INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1) break;  // clamped below
    }
    return clampToInt(static_cast<long double>(negative ? -value : value));
}

int revisionFromPropertyList(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX) return 0;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return 0;
    // Frees the whole tree on every return; item and its text belong to it.
    std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    if (plist_get_node_type(root) != PLIST_DICT) return 0;
    plist_t item = plist_dict_get_item(root, "SWVersionRevision");
    if (!item) return 0;
    switch (plist_get_node_type(item)) {
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(item, &value);
            // Negative integers are kept in two's complement.
            return clampToInt(static_cast<long double>(static_cast<int64_t>(value)));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(item, &value);
            // NaN alone differs from itself; it would pass both bounds in clampToInt and reach the
            // cast.
            if (value != value) return 0;
            return clampToInt(static_cast<long double>(value));
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(item, &length);
            return text ? leadingInteger(std::string_view(text, length)) : 0;
        }
        default:
            return 0;
    }
}

}  // namespace olvarin
