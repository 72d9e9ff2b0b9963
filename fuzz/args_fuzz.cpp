// Argument conversion: any script values, for every parameter kind.
#include <cstddef>
#include <cstdint>

#include "core/operations.h"
#include "core/script_args.h"

using namespace vardle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parseJson(text);
    // A JSON array becomes the argument list itself, any other JSON value a single argument, and
    // bytes that don't parse a single text. The list can therefore be shorter or longer than the
    // four parameters below.
    ScriptValue::Array args;
    if (auto* j = std::get_if<Json>(&parsed)) {
        ScriptValue v = ScriptValue::fromJson(*j);
        args = v.isArray() ? v.array() : ScriptValue::Array{v};
    } else {
        args = {ScriptValue(std::string(text))};
    }
    // The function is null because the operation is only converted for, never invoked.
    Operation op{"fuzz", {Param::Boolean, Param::Int16, Param::Int32, Param::Value}, nullptr};
    auto converted = convertArguments(op, args);
    for (auto& a : args) {
        (void)leadingNumber(a);
        (void)textOf(a);
        (void)toInt8(a);
    }
    (void)converted;
    return 0;
}
