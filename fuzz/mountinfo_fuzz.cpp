// The mount table and the names read from it: any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/linux/mount_table.h"
#include "storage/vard_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto entries = vardle::linux_source::parseMountInfo(text);
    for (auto& c : vardle::linux_source::volumeCandidates(entries))
        (void)vardle::vardStorage::displayLabel(c.mount.target);
    (void)vardle::vardStorage::displayLabel(vardle::linux_source::decodeUdevEscapes(text));
    return 0;
}
