// The HTTP client's response reader on any bytes: the first byte picks the size of the
// pieces and the body bound, the rest is what the server sent. However the bytes are cut into
// pieces, the outcome (and a complete response's body) is the same, and a body never passes
// its bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/http_response.h"

namespace {

using vardle::linux_source::HttpResponseReader;

struct Outcome {
    HttpResponseReader::State state;
    int status;
    std::string body;
};

Outcome read(std::string_view bytes, size_t maxBody, size_t step) {
    HttpResponseReader reader(maxBody);
    std::string body;
    for (size_t at = 0; at < bytes.size(); at += step) reader.feed(bytes.substr(at, step), body);
    if (body.size() > maxBody) __builtin_trap();
    auto state = reader.closed();
    // What a failed response passed on before it failed is thrown away by the client.
    return {state, reader.status(), state == HttpResponseReader::State::Complete ? body : ""};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t step = 1 + (data[0] & 0x0F);
    size_t maxBody = (data[0] & 0x10) ? SIZE_MAX : 64 + (data[0] >> 5) * 512;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    Outcome whole = read(bytes, maxBody, bytes.size() ? bytes.size() : 1);
    Outcome pieces = read(bytes, maxBody, step);
    if (whole.state != pieces.state || whole.status != pieces.status || whole.body != pieces.body)
        __builtin_trap();
    return 0;
}
