// The repl: one JSON request a line, one answer line each, after the event lines it caused.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "host/session.h"

namespace vardle {

// Longest request line taken; a longer one is answered with an error and skipped.
constexpr size_t kMaxRequestLine = 1 << 20;

// The most one advance request runs the real machine's main loop; a longer one runs this long
// and says so.
constexpr double kMaxRealAdvanceSeconds = 10;

// Answers one request line (without its line break). Never throws.
Json answerRequest(Session& session, const std::string& line);

// Reads requests until the end of input, then closes the core.
void runRepl(Session& session, std::istream& in, std::ostream& out);

}  // namespace vardle
