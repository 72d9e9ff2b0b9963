// The request head reader and path decoder of serve on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vardle::IncomingRequest request;
    vardle::HeadParse head = vardle::parseRequestHead(bytes, request);
    // The request is queried only after a complete head; decodePath gets the raw bytes whatever
    // the outcome.
    if (head.outcome == vardle::HeadParse::Complete) {
        // The head can't have used more bytes than it was given; a larger count would send a
        // caller past its buffer.
        if (head.used > bytes.size()) __builtin_trap();
        (void)request.keepAlive();
        (void)request.wantsWebSocket();
        (void)request.header("host");
    }
    (void)vardle::decodePath(bytes);
    return 0;
}
