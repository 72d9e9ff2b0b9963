// The processor's vendor from /proc/cpuinfo: any bytes give a driver name or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "installer/temperature_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    olvarin::temperatureModule(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
