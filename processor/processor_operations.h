// The processor area's entries in the page's operation table: the panel and the process list.
#pragma once

#include "core/operations.h"

namespace vardle {

const OperationList& processorOperations();

}  // namespace vardle
