/* The processor's temperature driver, chosen from its vendor in /proc/cpuinfo. Plain C: the
 * set-user-id loader is built from the C library alone, and the helper shares its table. */
#ifndef OLVARIN_TEMPERATURE_MODULE_H
#define OLVARIN_TEMPERATURE_MODULE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* "coretemp" for Intel, "k10temp" for AMD and Hygon, NULL for any other vendor or none. Only
 * the first vendor_id line counts. */
const char* olvarin_temperature_module(const char* cpuinfo, size_t length);

#ifdef __cplusplus
}

#include <string>
#include <string_view>

namespace olvarin {

inline std::string temperatureModule(std::string_view cpuinfo) {
    const char* module = olvarin_temperature_module(cpuinfo.data(), cpuinfo.size());
    return module ? module : "";
}

}  // namespace olvarin
#endif

#endif
