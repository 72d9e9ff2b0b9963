// The machine's embedded controller, read key by key through 80-byte exchanges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vardle {

// The record that passes to the controller and the one it fills in return. Integers are in
// the machine's own byte order; data bytes are most significant first.
struct SMCExchange {
    uint32_t key = 0;  // four characters packed, the first in the highest byte
    uint8_t reserved1[24] = {};
    uint32_t dataSize = 0;  // output of the key-information command, input of the read command
    uint32_t dataType = 0;  // packed as the key is; output of the key-information command
    uint8_t reserved2[6] = {};
    uint8_t command = 0;  // kReadKeyInfo or kReadKeyData
    uint8_t reserved3[5] = {};
    uint8_t data[32] = {};
};
static_assert(sizeof(SMCExchange) == 80);
static_assert(offsetof(SMCExchange, dataSize) == 28);
static_assert(offsetof(SMCExchange, dataType) == 32);
static_assert(offsetof(SMCExchange, command) == 42);
static_assert(offsetof(SMCExchange, data) == 48);

class ControllerKeys {
  public:
    // The one method of the controller's user client that exchanges records.
    static constexpr uint32_t kExchangeMethod = 2;
    static constexpr uint8_t kReadKeyData = 5;
    static constexpr uint8_t kReadKeyInfo = 9;

    // Result codes of an exchange: 0 is success.
    static constexpr int32_t kSuccess = 0;
    static constexpr int32_t kNotOpen = 1;         // no such connection
    static constexpr int32_t kBadMethod = 2;       // a method index the client doesn't have
    static constexpr int32_t kBadCommand = 3;      // a command the controller doesn't know
    static constexpr int32_t kKeyNotFound = 0x84;  // the controller has no such key
    static constexpr int32_t kReadFailed = 5;      // the key exists but its value can't be read

    virtual ~ControllerKeys() = default;
    // Opens a connection to the controller's user client: a non-zero handle, or 0 when the
    // machine has no controller or the open is refused.
    virtual uint32_t open() = 0;
    virtual void close(uint32_t connection) = 0;
    // One exchange: input and output are 80 bytes each.
    virtual int32_t exchange(uint32_t connection, uint32_t method, const SMCExchange& input,
                             SMCExchange& output) = 0;

    // The four characters of a key or type packed into one number, each taken as a signed
    // 8-bit value as the controller's callers always have. Only the first four characters
    // count; a shorter text packs as if padded with zeros.
    static uint32_t packKey(const char* text) {
        uint32_t v = 0;
        for (int i = 0; i < 4 && text[i] != '\0'; ++i)
            v += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i])))
                 << (24 - 8 * i);
        return v;
    }
};

}  // namespace vardle
