/*
 * Turns a request's name and JSON body into one typed request, or into a refusal with an HTTP
 * status. The names are tried one after another, and a name that matches none ends in 404. Nothing
 * is carried out here: the caller gets a value to visit.
 */
#include "host/bridge_requests.h"

#include <cmath>

namespace vardle {

std::optional<double> secondsToAdvance(const Json& value) {
    if (!value.isNumber()) return std::nullopt;
    double s = value.asDouble(NAN);
    // Both ends are accepted, so 0 and 1e9 pass and -0.5 doesn't. The isfinite test is needed
    // because NaN compares false with both bounds and would get through.
    if (!std::isfinite(s) || s < 0 || s > kMaxAdvanceSeconds) return std::nullopt;
    return s;
}

std::variant<BridgeRequest, bridge::Refusal> readBridgeRequest(const std::string& name,
                                                               const Json& body) {
    using namespace bridge;
    if (name == "open") return Open{};
    if (name == "call") {
        if (!body["page"].isString() || !body["name"].isString() || !body["object"].isString() ||
            (!body["args"].isArray() && !body["args"].isNull()))
            return Refusal{400, "malformed call"};
        Call call{body["page"].asString(), body["object"].asString(), body["name"].asString(), {}};
        for (auto& a : body["args"].asArray()) call.args.push_back(ScriptValue::fromJson(a));
        return call;
    }
    if (name == "answer") {
        // A seq that is no integer can't match a waiting evaluation, hence 409 and not the 400 of
        // a malformed body.
        if (!body["seq"].isInteger()) return Refusal{409, "no evaluation is waiting"};
        Answer answer{body["page"].asString(), body["seq"].asInt(), std::nullopt};
        // Any other type leaves result as nullopt, which stays distinct from an empty text.
        if (body["result"].isString()) answer.result = body["result"].asString();
        return answer;
    }
    if (name == "machine") {
        if (!body["patch"].isObject()) return Refusal{400, "malformed patch"};
        return Patch{body["patch"]};
    }
    if (name == "advance") {
        auto seconds = secondsToAdvance(body["seconds"]);
        // The words repeat the value of kMaxAdvanceSeconds, so the two have to change together.
        if (!seconds) return Refusal{400, "advance takes seconds, a number from 0 to 1e9"};
        return Advance{*seconds};
    }
    if (name == "settings") {
        // {} reads them; {"save": {...}} saves a set, whose values the settings store checks.
        if (!body.isObject()) return Refusal{400, "malformed settings request"};
        Settings settings;
        if (const Json* save = body.find("save")) settings.save = *save;
        return settings;
    }
    return Refusal{404, "no such request"};
}

}  // namespace vardle
