// The driver's revision, as its property list carries it.
#pragma once

#include <string_view>

namespace olvarin {

// "SWVersionRevision" of a property list (XML or binary) as an integer: a number, or a text
// read by its leading integer as a text's intValue is. A list that can't be read, a missing
// key or any other kind of value counts as 0; values beyond int are clamped.
int revisionFromPropertyList(std::string_view bytes);

// The leading integer of a text: blanks, an optional sign, digits; 0 when there is none.
int leadingInteger(std::string_view text);

}  // namespace olvarin
