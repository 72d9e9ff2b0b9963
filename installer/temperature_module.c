/*
 * Finds the first line starting with vendor_id, trims the value after its colon and looks it up in
 * a fixed table. The text is bounded by length and needs no closing null; the result is a string
 * literal, so callers don't free it.
 */
#include "installer/temperature_module.h"

#include <string.h>

/* The only modules the loader ever asks for. */
static const struct {
    const char* vendor;
    const char* module;
} kDrivers[] = {
    {"GenuineIntel", "coretemp"},
    {"AuthenticAMD", "k10temp"},
    {"HygonGenuine", "k10temp"},
};

static int isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

const char* olvarin_temperature_module(const char* cpuinfo, size_t length) {
    static const char kKey[] = "vendor_id";
    const size_t keyLength = sizeof kKey - 1;
    size_t at = 0;
    while (at < length) {
        const char* line = cpuinfo + at;
        const char* newline = memchr(line, '\n', length - at);
        size_t lineLength = newline ? (size_t)(newline - line) : length - at;
        /* Skips the newline too; after an unterminated last line this is length + 1, which still
           ends the loop. */
        at += lineLength + 1;
        if (lineLength < keyLength || memcmp(line, kKey, keyLength) != 0) continue;
        const char* colon = memchr(line, ':', lineLength);
        if (!colon) return NULL;
        const char* value = colon + 1;
        const char* end = line + lineLength;
        while (value < end && isBlank(*value)) ++value;
        while (end > value && isBlank(end[-1])) --end;
        for (size_t i = 0; i < sizeof kDrivers / sizeof kDrivers[0]; ++i) {
            size_t n = strlen(kDrivers[i].vendor);
            /* Comparing lengths first rejects a value that merely begins with a listed vendor. */
            if ((size_t)(end - value) == n && memcmp(value, kDrivers[i].vendor, n) == 0)
                return kDrivers[i].module;
        }
        return NULL;
    }
    return NULL;
}
