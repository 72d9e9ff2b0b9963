// The described machine's HTTP client: answers from the description, on the machine's clock.
#pragma once

#include "platform/http.h"
#include "platform/machine/described_machine.h"

namespace vardle {

// "http": {"server": "http://maker.example", "answers": {"/yourip.php": {"status": 200,
// "body": "203.0.113.7\n", "delay": 0.2}}}: the maker's server setting (none when left out)
// and the answer per path (with its query, or the path alone). An answer may give its body
// as bytes ("bodyHex": "c328"), in pieces ("pieces": ["a", "b"]), or fail ("fails": true);
// a path without an answer fails. An answer slower than the request's time-out times out.
// Every request is recorded as an "http" event.
class MachineHttp : public Http {
  public:
    explicit MachineHttp(DescribedMachine& m) : m_(m) {}
    std::optional<std::string> makerServer() override;
    std::optional<HttpAnswer> get(const HttpRequest& request) override;
    uint64_t startGet(const HttpRequest& request, HttpDelegate& delegate) override;
    void cancel(uint64_t request) override { m_.cancel(request); }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
