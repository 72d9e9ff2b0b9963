#include "host/serve.h"

#include <iostream>

namespace vardle {

int runServe(const PluginApi&, Machine&, EventSink&, const HostOptions&) {
    std::cerr << "vardle-host: serve is not built yet\n";
    return 2;
}

}  // namespace vardle
