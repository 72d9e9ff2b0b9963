// The page bridge's requests, one type per kind, read from what the HTTP side hands in (a
// request's name and its JSON body). A new kind is a struct here, a branch in
// readBridgeRequest and a branch where the bridge visits it.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/json.h"
#include "platform/script_value.h"

namespace vardle {

namespace bridge {

// Makes the page's core.
struct Open {};
// An operation of an object the page was given.
struct Call {
    std::string page;
    std::string object;
    std::string name;
    ScriptValue::Array args;
};
// The result of the evaluation the page's core waits for; no text when the page gave none.
struct Answer {
    std::string page;
    int64_t seq = 0;
    std::optional<std::string> result;
};
// A JSON merge patch into a described machine.
struct Patch {
    Json patch;
};
// Moves a described machine's clock.
struct Advance {
    double seconds = 0;
};

// The page's settings: read them, or save a whole set (host/widget_settings.h).
struct Settings {
    std::optional<Json> save;
};

// Why a request is refused, as an HTTP status and words.
struct Refusal {
    int status;
    std::string why;
};

}  // namespace bridge

using BridgeRequest = std::variant<bridge::Open, bridge::Call, bridge::Answer, bridge::Patch,
                                   bridge::Advance, bridge::Settings>;

std::variant<BridgeRequest, bridge::Refusal> readBridgeRequest(const std::string& name,
                                                               const Json& body);

// The most a described machine's clock is moved at once, and what an advance says beyond it.
constexpr double kMaxAdvanceSeconds = 1e9;
// The seconds of an advance request: a number from 0 to kMaxAdvanceSeconds; nullopt otherwise.
std::optional<double> secondsToAdvance(const Json& value);

}  // namespace vardle
