// HTTP/1.1 over GIO's sockets: GSocketClient makes the connection (the system's proxy, TLS
// for https with GIO's default certificate checks) and HttpResponseReader reads the answer.
// The blocking GET runs on a main context of its own, so nothing else of the main loop runs
// while it waits, and one deadline covers the whole request, name resolution included. The
// asynchronous GET reports on the main loop.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/http.h"

namespace vardle::linux_source {

struct GioTransfer;

class GioHttp : public Http {
  public:
    // makerServer: the host's setting, already read by parseServerSetting (nullopt: none).
    explicit GioHttp(std::optional<std::string> makerServer);
    ~GioHttp() override;
    GioHttp(const GioHttp&) = delete;
    GioHttp& operator=(const GioHttp&) = delete;

    std::optional<std::string> makerServer() override { return makerServer_; }
    std::optional<HttpAnswer> get(const HttpRequest& request) override;
    uint64_t startGet(const HttpRequest& request, HttpDelegate& delegate) override;
    void cancel(uint64_t request) override;

  private:
    std::optional<std::string> makerServer_;
    std::map<uint64_t, std::shared_ptr<GioTransfer>> inFlight_;
    uint64_t nextId_ = 1;
};

}  // namespace vardle::linux_source
