/*
 * Reads keys from the embedded controller through one connection that the whole process shares.
 * Each read takes two exchanges, first for the key's size and type, then for its bytes, and the
 * decoders turn those bytes into a fan count, a speed or whole degrees. The connection and its
 * holder count live in processState(), so callers acquire before reading keys and match each
 * successful acquire with one release.
 */
#include "sensors/smc.h"

#include <cstdio>
#include <cstring>

#include "core/process_state.h"

namespace vardle {

int32_t smc_parse(ControllerKeys& controller, uint32_t method, const SMCExchange& input,
                  SMCExchange& output) {
    return controller.exchange(processState().smc_conn, method, input, output);
}

int32_t smc_get_value(ControllerKeys& controller, const char* key, SMCReading& reading) {
    SMCExchange input, output;
    reading = SMCReading{};
    input.key = ControllerKeys::packKey(key);
    for (int i = 0; i < 4 && key[i] != '\0'; ++i) reading.key[i] = key[i];

    input.command = ControllerKeys::kReadKeyInfo;
    if (int32_t rc = smc_parse(controller, ControllerKeys::kExchangeMethod, input, output))
        return rc;
    // More than the record carries would read past its data bytes.
    reading.dataSize = output.dataSize > sizeof output.data
                           ? static_cast<uint32_t>(sizeof output.data)
                           : output.dataSize;
    // The type code is unpacked from its highest byte down: 0x41424344 gives "ABCD".
    for (int i = 0; i < 4; ++i)
        reading.dataType[i] = static_cast<char>((output.dataType >> (24 - 8 * i)) & 0xFF);

    // The second exchange reuses input, so the key is still set and only the size and command
    // change.
    input.dataSize = reading.dataSize;
    input.command = ControllerKeys::kReadKeyData;
    if (int32_t rc = smc_parse(controller, ControllerKeys::kExchangeMethod, input, output))
        return rc;
    std::memcpy(reading.bytes, output.data, sizeof reading.bytes);
    // Bytes beyond the data size are 0 whatever the controller left there.
    std::memset(reading.bytes + reading.dataSize, 0, sizeof reading.bytes - reading.dataSize);
    return 0;
}

uint32_t smcFanCount(ControllerKeys& controller) {
    SMCReading r;
    smc_get_value(controller, "FNum", r);
    if (r.dataSize == 0) return 0;
    // The number is stored high byte first, so the last byte is its low one: 00 02 gives 2 fans.
    return r.bytes[r.dataSize - 1];
}

float smcFanSpeed(const SMCReading& r) {
    // 14.2 fixed point: the whole value over four. Longer values keep the same scale with the
    // leading byte signed.
    if (r.dataSize == 0) return 0;
    int64_t raw = static_cast<int8_t>(r.bytes[0]);
    for (uint32_t j = 1; j < r.dataSize && j < 8; ++j) raw = raw * 256 + r.bytes[j];
    return static_cast<float>(static_cast<double>(raw) / 4.0);
}

float smcTemperature(const SMCReading& r) {
    // 2A 80 gives 10880; shifted right by 2 that is 2720, and the integer division by 64 drops the
    // half degree, leaving 42.
    int raw = static_cast<int8_t>(r.bytes[0]) * 256 + r.bytes[1];
    int16_t value = static_cast<int16_t>(raw);
    return static_cast<float>((value >> 2) / 64);
}

uint32_t smcConnection() {
    return processState().smc_conn;
}

bool acquireSMCConnection(ControllerKeys& controller) {
    uint32_t& smc_conn = processState().smc_conn;
    int& smcConnUsers = processState().smcConnUsers;
    if (smcConnUsers > 0) {
        ++smcConnUsers;
        return true;
    }
    smc_conn = controller.open();
    if (smc_conn == 0) return false;
    // The count is read through smc_conn, so the new connection has to be stored before this test.
    if (smcFanCount(controller) > 0) {
        smcConnUsers = 1;
        return true;
    }
    // A controller that reports no fans is not used at all, for temperatures either.
    controller.close(smc_conn);
    smc_conn = 0;
    return false;
}

void releaseSMCConnection(ControllerKeys& controller) {
    uint32_t& smc_conn = processState().smc_conn;
    int& smcConnUsers = processState().smcConnUsers;
    // The test for zero comes first so that an unmatched release can't take the count below 0.
    if (smcConnUsers == 0 || --smcConnUsers > 0) return;
    if (smc_conn != 0) controller.close(smc_conn);
    smc_conn = 0;
}

}  // namespace vardle
