// The storage area's entries in the page's operation table.
#pragma once

#include "core/operations.h"

namespace vardle {

const OperationList& storageOperations();

}  // namespace vardle
