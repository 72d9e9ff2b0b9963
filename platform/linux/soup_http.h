// HTTP over libsoup 3. The blocking GET runs on a main context of its own, so nothing else
// of the main loop runs while it waits, and one deadline covers the whole request, name
// resolution included. The asynchronous GET reports on the main loop.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/http.h"

typedef struct _SoupSession SoupSession;

namespace vardle::linux_source {

struct SoupTransfer;

class SoupHttp : public Http {
  public:
    // makerServer: the host's setting, already read by parseServerSetting (nullopt: none).
    explicit SoupHttp(std::optional<std::string> makerServer);
    ~SoupHttp() override;
    SoupHttp(const SoupHttp&) = delete;
    SoupHttp& operator=(const SoupHttp&) = delete;

    std::optional<std::string> makerServer() override { return makerServer_; }
    std::optional<HttpAnswer> get(const HttpRequest& request) override;
    uint64_t startGet(const HttpRequest& request, HttpDelegate& delegate) override;
    void cancel(uint64_t request) override;

  private:
    std::optional<std::string> makerServer_;
    SoupSession* session_ = nullptr;  // for the main loop, made at the first asynchronous GET
    std::map<uint64_t, std::shared_ptr<SoupTransfer>> inFlight_;
    uint64_t nextId_ = 1;
};

}  // namespace vardle::linux_source
