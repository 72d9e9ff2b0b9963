/*
 * Looks up dictionary keys by a linear scan; the first of duplicate keys wins.
 */
#include "platform/property_lists.h"

namespace vardle {

const PlistValue* PlistValue::find(std::string_view key) const {
    const Dictionary* d = dictionary();
    if (!d) return nullptr;
    for (auto& [k, v] : *d)
        if (k == key) return &v;
    return nullptr;
}

}  // namespace vardle
