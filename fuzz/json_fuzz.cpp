// The JSON reader takes the page's bodies, the repl's lines and machine files.
#include <cstddef>
#include <cstdint>

#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = vardle::parseJson(text);
    if (auto* j = std::get_if<vardle::Json>(&parsed)) {
        // What it writes must read back.
        auto again = vardle::parseJson(j->dump());
        if (!std::holds_alternative<vardle::Json>(again)) __builtin_trap();
        vardle::Json target = *j;
        target.mergePatch(*j);
    }
    return 0;
}
