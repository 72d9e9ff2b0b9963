// Reading the embedded controller key by key over the process's one connection.
#pragma once

#include <cstdint>

#include "platform/controller_keys.h"

namespace vardle {

// The decoded result of one key read. The whole record is zeroed at the start of each read:
// after a failed read dataSize is 0 and every data byte is 0.
struct SMCReading {
    char key[5] = {};
    uint32_t dataSize = 0;
    char dataType[5] = {};
    uint8_t bytes[32] = {};
};

// One exchange with the controller through smc_conn. Returns the platform's result code.
int32_t smc_parse(ControllerKeys& controller, uint32_t method, const SMCExchange& input,
                  SMCExchange& output);

// Reads one key (its first four characters) into reading: 0 on success, otherwise the code of
// the exchange that failed. Callers judge the reading by its data size.
int32_t smc_get_value(ControllerKeys& controller, const char* key, SMCReading& reading);

// The number of fans that "FNum" reports; 0 when it can't be read.
uint32_t smcFanCount(ControllerKeys& controller);

// A fan speed key's bytes as the controller's 14.2 fixed-point number of revolutions per
// minute (1F 40 is 2000). A high byte of 0x80 or more reads as a negative speed.
float smcFanSpeed(const SMCReading& reading);

// A temperature key's bytes (signed 8.8 fixed point) in whole degrees Celsius, truncated
// toward zero; 0 for a key that couldn't be read.
float smcTemperature(const SMCReading& reading);

// The connection shared by every sensors sampler of the process, 0 when there is none. The
// first sampler to need it opens it; the last one to go closes it.
uint32_t smcConnection();
// Opens the connection when no sampler holds it yet and the controller reports at least one
// fan; true when this caller now holds it (and must release it).
bool acquireSMCConnection(ControllerKeys& controller);
void releaseSMCConnection(ControllerKeys& controller);

}  // namespace vardle
