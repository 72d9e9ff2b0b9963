// The reader of a process's systemd unit from /proc/PID/cgroup: any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/linux/process_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (auto& id : vardle::linux_source::unitApplicationIds(text))
        if (id.empty() || id.find('/') != std::string::npos) __builtin_trap();
    return 0;
}
