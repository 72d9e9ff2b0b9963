// The process-status tool's output parser on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "processor/process_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Names an app for pids divisible by 3 and none for the rest, so both answers occur. The text
    // is parsed twice, first cut to the line limit, then whole.
    auto apps = [](int64_t pid) -> std::optional<std::string> {
        if (pid % 3 == 0) return std::string("App DashboardClient");
        return std::nullopt;
    };
    (void)vardle::parseProcessList(vardle::firstLines(text, vardle::kProcessListLines), 42, apps);
    (void)vardle::parseProcessList(text, 42, apps);
    return 0;
}
