#include "host/recording_workspace.h"

namespace vardle {

namespace {

// Said in every event of an opening not made, so that a reader of the lines knows why.
constexpr const char* kWhy = "call, repl and metrics start no application";

}  // namespace

bool RecordingWorkspace::openFile(const std::string& path) {
    events_.event("open", Json::Object{{"path", path}, {"opened", false}, {"why", kWhy}});
    return false;
}

bool RecordingWorkspace::openFileWithApplication(const std::string& path, const std::string& app) {
    events_.event(
        "open",
        Json::Object{{"path", path}, {"application", app}, {"opened", false}, {"why", kWhy}});
    return false;
}

bool RecordingWorkspace::launchApplication(const std::string& name) {
    events_.event("launch", Json::Object{{"name", name}, {"launched", false}, {"why", kWhy}});
    return false;
}

}  // namespace vardle
