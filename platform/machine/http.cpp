/*
 * Answers HTTP requests out of the machine description. The blocking and the asynchronous call
 * both work out the whole outcome first, with the same planning step, and record it as an event.
 * The blocking one then returns at once, its delay only deciding between an answer and a time-out,
 * while the other replays the outcome to a delegate from a callback scheduled on the machine.
 */
#include "platform/machine/http.h"

#include <vector>

#include "platform/machine/hex_bytes.h"

namespace vardle {

namespace {

// What the description says about one request.
struct Planned {
    // Failed is the starting outcome, so plan can return early without setting one.
    enum class Outcome { Answered, Failed, TimedOut, TooLarge } outcome = Outcome::Failed;
    double delay = 0;
    int status = 0;
    std::vector<std::string> pieces;
};

const char* outcomeName(Planned::Outcome o) {
    switch (o) {
        case Planned::Outcome::Answered:
            return "answered";
        case Planned::Outcome::Failed:
            return "failed";
        case Planned::Outcome::TimedOut:
            return "timed-out";
        case Planned::Outcome::TooLarge:
            return "too-large";
    }
    return "failed";
}

// The answer for a URL of the maker's server: by path with its query, else by path alone.
const Json* answerFor(const Json& answers, const std::string& server, const std::string& url) {
    // With no server set the prefix is empty and matches every URL, so the whole URL is then
    // looked up as the path.
    if (url.compare(0, server.size(), server) != 0) return nullptr;
    std::string path = url.substr(server.size());
    if (const Json* a = answers.find(path)) return a;
    // "/a.php?x=1" is tried whole first, then as "/a.php". Without a '?' find gives npos and the
    // same key is looked up again.
    return answers.find(path.substr(0, path.find('?')));
}

Planned plan(const Json& http, const std::string& server, const HttpRequest& request) {
    Planned p;
    const Json* a = answerFor(http["answers"], server, request.url);
    if (!a || !a->isObject() || (*a)["fails"].asBool(false)) return p;
    p.delay = (*a)["delay"].asDouble(0);
    // Written as a negation so that NaN becomes 0 too, not just negative delays.
    if (!(p.delay >= 0)) p.delay = 0;
    // A delay equal to the time-out still answers: with a limit of 10, a delay of 10 passes and
    // 10.5 times out.
    if (p.delay > request.timeoutSeconds) {
        p.outcome = Planned::Outcome::TimedOut;
        return p;
    }
    p.status = static_cast<int>((*a)["status"].asInt(200));
    if ((*a)["pieces"].isArray()) {
        for (const Json& piece : (*a)["pieces"].asArray()) p.pieces.push_back(piece.asString());
    } else if ((*a)["bodyHex"].isString()) {
        p.pieces.push_back(hexBytes((*a)["bodyHex"].asString()));
    } else {
        p.pieces.push_back((*a)["body"].asString());
    }
    // The limit applies to all pieces together, and a body of exactly maxBodyBytes is still
    // accepted.
    size_t total = 0;
    for (auto& piece : p.pieces) total += piece.size();
    p.outcome =
        total > request.maxBodyBytes ? Planned::Outcome::TooLarge : Planned::Outcome::Answered;
    return p;
}

}  // namespace

std::optional<std::string> MachineHttp::makerServer() {
    const Json& server = m_.description().at({"http", "server"});
    if (!server.isString()) return std::nullopt;
    return parseServerSetting(server.asString());
}

std::optional<HttpAnswer> MachineHttp::get(const HttpRequest& request) {
    Planned p = plan(m_.description()["http"], makerServer().value_or(""), request);
    // Recorded before the outcome is looked at, so requests that fail leave an event too.
    m_.record("http", Json::Object{{"url", request.url},
                                   {"timeout", request.timeoutSeconds},
                                   {"blocking", true},
                                   {"result", outcomeName(p.outcome)}});
    if (p.outcome != Planned::Outcome::Answered) return std::nullopt;
    HttpAnswer answer;
    answer.status = p.status;
    for (auto& piece : p.pieces) answer.body += piece;
    return answer;
}

uint64_t MachineHttp::startGet(const HttpRequest& request, HttpDelegate& delegate) {
    Planned p = plan(m_.description()["http"], makerServer().value_or(""), request);
    m_.record("http", Json::Object{{"url", request.url},
                                   {"timeout", request.timeoutSeconds},
                                   {"blocking", false},
                                   {"result", outcomeName(p.outcome)}});
    // A time-out is reported when the limit runs out, not after the longer delay: delay 30 with a
    // limit of 10 fires at 10. A Failed plan kept its delay of 0.
    double when = p.outcome == Planned::Outcome::TimedOut ? request.timeoutSeconds : p.delay;
    // The plan is copied into the callback but the delegate is held by reference, so it must live
    // until the callback has run or the request is cancelled by the returned number.
    return m_.schedule(when, [p, &delegate] {
        if (p.outcome == Planned::Outcome::Failed || p.outcome == Planned::Outcome::TimedOut)
            return delegate.failed();
        delegate.response(p.status);
        // A body that is too large shows only after the status, so the delegate gets the response,
        // then the failure, and no data.
        if (p.outcome == Planned::Outcome::TooLarge) return delegate.failed();
        for (auto& piece : p.pieces) delegate.data(piece);
        delegate.finished();
    });
}

}  // namespace vardle
