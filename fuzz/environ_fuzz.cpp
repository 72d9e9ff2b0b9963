// The readers of /proc/PID/environ and /proc/PID/cmdline: any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/linux/process_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The view carries no terminating NUL, so the readers must stop at its size. The second name
    // below starts with the whole of the first, which exercises matching up to the equals sign.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vardle::linux_source::splitNul(text);
    (void)vardle::linux_source::environValue(text, "GIO_LAUNCHED_DESKTOP_FILE");
    (void)vardle::linux_source::environValue(text, "GIO_LAUNCHED_DESKTOP_FILE_PID");
    return 0;
}
