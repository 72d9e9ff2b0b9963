// The widget folder's files as the served page gets them.
#pragma once

#include <string>

#include "host/http_request.h"

namespace vardle {

// What every answer of serve carries: nothing cached, nothing sniffed, not readable or
// embeddable by any other origin, no referrer sent on.
void setSafeHeaders(HttpResponse& response);

const char* contentTypeOf(const std::string& path);

// The bridge goes first in the page's head, so that the page's own scripts find the core.
std::string injectBridge(std::string html);

// A GET or HEAD of a path inside root; 404 for anything outside it or missing.
HttpResponse serveFile(const std::string& root, const std::string& path);

}  // namespace vardle
