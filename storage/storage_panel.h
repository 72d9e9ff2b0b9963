// The storage panel: one six-value entry per volume for the page's storage view, and the
// volumes' icons as cached image files.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/images.h"
#include "platform/script_value.h"
#include "platform/volumes.h"
#include "storage/vard_storage.h"

namespace vardle {

// Refreshes the table and formats it: [name, free bytes, total bytes, free text, used text,
// used share of 53].
ScriptValue::Array storagePanel(vardStorage& storage);

// The volumes of the last refresh as df counts them: [name, total bytes, bytes of every free
// block (the reserved ones included), bytes the user may still write], exact.
ScriptValue::Array volumeBlocks(const vardStorage& storage);
// "%.0f" of the used share scaled to 0..53; "0" for a volume whose capacity reads 0.
std::string usedShareText(double freeBytes, double totalBytes);

// The path of a 32 by 32 TIFF of the icon of the volume named name, in the disk-icon folder
// of the cache directory: drawn on the first request, then answered from the file. "?" when no
// mounted volume has that name or the name would leave the folder; "x" when the icon can't be
// drawn or written.
std::string pathToDiskIcon(Files& files, Volumes& volumes, Images& images,
                           const std::string& cachesDir, const std::string& name);

}  // namespace vardle
