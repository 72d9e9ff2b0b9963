/*
 * Turns request lines into calls on a Session and writes back what came of them. runRepl splits
 * the input into lines and bounds their length; answerRequest parses one, checks its shape, then
 * tries each kind of request in turn, and the first key found decides the answer. Failures become
 * an object with an error key, so a bad line doesn't end the loop. The session's state carries
 * over from line to line, which makes the order of requests matter.
 */
#include "host/repl.h"

#include <cmath>
#include <cstdio>

#include "host/bridge_requests.h"

namespace vardle {

namespace {

Json error(std::string message) {
    return Json(Json::Object{{"error", std::move(message)}});
}
Json ok() {
    return Json(Json::Object{{"ok", true}});
}

// The keys a request may have: one of the kinds, and args beside call.
constexpr const char* kKeys[] = {"call", "args",  "machine", "advance",
                                 "page", "click", "power",   "close"};

bool knownKey(const std::string& key) {
    for (auto* k : kKeys)
        if (key == k) return true;
    return false;
}

// %g drops trailing zeros: 10 reads "10" and 2.5 reads "2.5".
std::string secondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

}  // namespace

Json answerRequest(Session& session, const std::string& line) {
    if (line.size() > kMaxRequestLine) return error("request line too long");
    auto parsed = parseJson(line);
    if (auto* e = std::get_if<JsonError>(&parsed))
        return error("malformed request: " + e->message + " at " + std::to_string(e->offset));
    const Json& request = std::get<Json>(parsed);
    if (request.isObject())
        for (auto& [key, value] : request.asObject())
            if (!knownKey(key)) return error("unknown key " + key);
    // One key for the kind, and a second only if it is args: {"call", "args"} has 2 of 2 and
    // passes, {"call", "page"} has 2 where 1 is due and is refused. {"page", "args"} passes this
    // count and is caught after the call branch.
    if (!request.isObject() || request.asObject().size() != 1 + (request.has("args") ? 1 : 0))
        return error(
            "a request is an object with one of call, machine, advance, page, click, "
            "power, close");

    if (const Json* call = request.find("call")) {
        if (!call->isString()) return error("call takes an operation name");
        const Json& args = request["args"];
        if (!args.isNull() && !args.isArray()) return error("args must be an array");
        ScriptValue::Array values;
        for (auto& a : args.asArray()) values.push_back(ScriptValue::fromJson(a));
        std::string why;
        auto result = session.call(call->asString(), values, why);
        if (!result) return error(why);
        return Json(Json::Object{{"result", result->toJson()}});
    }
    if (request.has("args")) return error("args goes with call");
    if (const Json* patch = request.find("machine")) {
        if (!patch->isObject()) return error("machine takes an object (a JSON merge patch)");
        if (!session.machine().patch(*patch)) return error("the real machine can't be described");
        return ok();
    }
    if (const Json* advance = request.find("advance")) {
        auto seconds = secondsToAdvance(*advance);
        if (!seconds) return error("advance takes a number of seconds from 0 to 1e9");
        // The real machine's time is the wall clock: an advance waits, on its main loop, and
        // never longer than a request may hold the repl.
        if (session.machine().followsWallClock() && *seconds > kMaxRealAdvanceSeconds) {
            // An advance of 60 runs 10 seconds and still answers ok, with a message giving both
            // figures, so the caller can ask for the rest.
            session.machine().advance(kMaxRealAdvanceSeconds);
            return Json(Json::Object{
                {"ok", true},
                {"message",
                 "the real machine's main loop ran " + secondsText(kMaxRealAdvanceSeconds) +
                     " s, the most one request runs it, not " + secondsText(*seconds) + " s"}});
        }
        session.machine().advance(*seconds);
        return ok();
    }
    if (const Json* page = request.find("page")) {
        if (!page->isObject()) return error("page takes an object of script texts and answers");
        session.page().setAnswers(*page);
        return ok();
    }
    if (const Json* power = request.find("power")) {
        // A message may be given as text or as a number, 3 becoming "3"; any other type becomes an
        // empty name, and deliverPower decides on it.
        std::string name = power->isString()    ? power->asString()
                           : power->isInteger() ? std::to_string(power->asInt())
                                                : "";
        if (!session.machine().deliverPower(name)) return error("unknown power message");
        return ok();
    }
    if (const Json* click = request.find("click")) {
        // The type is tested first, so asInt is reached only for an integer.
        if (!click->isInteger() || !session.machine().clickNotification(click->asInt()))
            return error("no notification " + click->dump() + " has been posted");
        // Pending work runs before the answer is returned, so that what it reports comes ahead of
        // the answer line.
        session.machine().runPending();
        return ok();
    }
    if (const Json* close = request.find("close")) {
        if (!close->asBool()) return error("close takes true");
        // runRepl goes on reading after this and closes the session again at the end of input, so
        // Session::close has to bear a second call.
        session.close();
        return ok();
    }
    return error("unknown request " + request.asObject().front().first);
}

void runRepl(Session& session, std::istream& in, std::ostream& out) {
    std::string line;
    while (true) {
        line.clear();
        // Read by hand so that an endless line can't take all memory.
        bool tooLong = false, any = false;
        // An int, not a char, so that EOF stays distinct from every byte value.
        int c;
        while ((c = in.get()) != EOF) {
            any = true;
            if (c == '\n') break;
            // Up to kMaxRequestLine + 1 bytes are kept: a line of exactly 1048576 bytes ending in
            // "\r\n" still fits once its '\r' is dropped. Without the '\r', answerRequest refuses
            // the extra byte. Anything beyond is read and discarded up to the line break, so the
            // next request starts at its own first byte.
            if (line.size() <= kMaxRequestLine)
                line += static_cast<char>(c);
            else
                tooLong = true;
        }
        // Nothing read at all means the end of input; an empty line has set any through its '\n'.
        if (!any) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        Json answer = tooLong ? error("request line too long") : answerRequest(session, line);
        // Flushed each time, since a program driving the repl through a pipe may wait for this
        // answer before it sends more.
        out << answer.dump() << '\n' << std::flush;
        // A last line without a line break has been answered by now.
        if (c == EOF) break;
    }
    session.close();
}

}  // namespace vardle
