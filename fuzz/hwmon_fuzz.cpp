// The sysfs readers of hwmon chips and thermal zones: any bytes as a value file's contents
// and as an attribute file's name.
#include <cstddef>
#include <cstdint>

#include "platform/linux/hwmon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vardle::linux_source::parseSysfsInteger(text);
    (void)vardle::linux_source::parseSysfsText(text);
    (void)vardle::linux_source::parseHwmonAttribute(text);
    return 0;
}
