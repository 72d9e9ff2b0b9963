// The widget folder's files as the served page gets them.
#pragma once

#include <optional>
#include <string>

#include "host/http_request.h"
#include "platform/platform.h"

namespace vardle {

// What every answer of serve carries: nothing cached, nothing sniffed, not readable or
// embeddable by any other origin, no referrer sent on.
void setSafeHeaders(HttpResponse& response);

const char* contentTypeOf(const std::string& path);

// The bridge goes first in the page's head, so that the page's own scripts find the core.
std::string injectBridge(std::string html);

// A GET or HEAD of a path inside root; 404 for anything outside it, missing, reached through
// a symbolic link or not a regular file. A folder gives its index.html. A TIFF goes out as PNG
// (a browser shows no TIFF), converted by images. Each step of the path is opened from the
// one before, never through a link, and what goes out is what was opened.
HttpResponse serveFile(const std::string& root, const std::string& path, Images* images);

// Files of the home the page names by the core's paths, which a page served over HTTP can't
// load as "file://" addresses: "/wallpaper.png" (the wallpaper picture) and "/cache/..." (the
// cache folder's icons), served as serveFile does; the folders from the home to them are
// opened without links as well. Any other path: 404.
HttpResponse serveHomeFile(Files& files, const std::string& path, Images* images);

}  // namespace vardle
