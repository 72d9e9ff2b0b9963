// The parsers of /proc/stat (processor lines and boot time), /proc/loadavg, /proc/cpuinfo and
// /proc/<pid>/stat on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/proc_processors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace vardle::linux_source;
    (void)parseProcStat(text);
    (void)parseBootTime(text);
    (void)parseLoadAverage(text);
    (void)highestCpuinfoMHz(text);
    (void)parseProcessStat(text);
    return 0;
}
