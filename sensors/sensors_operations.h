// The sensors area's entries in the page's operation table.
#pragma once

#include "core/operations.h"

namespace vardle {

const OperationList& sensorsOperations();

}  // namespace vardle
