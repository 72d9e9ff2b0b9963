// What receives a process list: apart from the sampler, so that the core can be one without
// the sampler's header.
#pragma once

#include "platform/script_value.h"

namespace vardle {

// Receives the process list on the main loop.
class ProcessListDelegate {
  public:
    virtual ~ProcessListDelegate() = default;
    virtual void takeProcessesList(ScriptValue::Array list) = 0;
};

}  // namespace vardle
