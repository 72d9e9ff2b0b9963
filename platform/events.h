// Everything the core does to the outside is also reported as an event: the host prints events
// as lines, the described machine records them for tests.
#pragma once

#include <string>

#include "platform/json.h"

namespace vardle {

class EventSink {
  public:
    virtual ~EventSink() = default;
    // fields is an object; the host adds the "event" member holding the name.
    virtual void event(const std::string& name, Json fields) = 0;
};

}  // namespace vardle
