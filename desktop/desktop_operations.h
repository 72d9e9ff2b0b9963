// The desktop services' and the log file's entries in the page's operation table.
#pragma once

#include "core/operations.h"

namespace vardle {

const OperationList& desktopOperations();

}  // namespace vardle
