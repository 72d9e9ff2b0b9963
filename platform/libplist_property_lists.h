// Property lists through libplist. Reading a property list needs no machine: both the real
// and the described machine use this reader, so every answer goes through the same parser.
#pragma once

#include "platform/property_lists.h"

namespace vardle {

class LibplistPropertyLists : public PropertyLists {
  public:
    // Larger inputs are refused unread: no answer the system reads comes near this.
    static constexpr size_t kMaxBytes = 64u << 20;
    // Deeper nesting is refused rather than followed.
    static constexpr int kMaxDepth = 128;

    std::optional<PlistValue> read(std::string_view bytes, std::string& error) override;
    std::string write(const PlistValue& value, PlistFormat format) override;
};

}  // namespace vardle
