/*
 * Reads a bundle's description, loads the library it names and hands back that library's function
 * table, or the reason there is none. loadPlugin stops at the first step that fails and sets error
 * there, so api stays null unless the whole sequence succeeded. defaultBundlePath supplies a path
 * for it when the bundle sits in a known place.
 */
#include "host/plugin_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "platform/posix_files.h"

namespace vardle {

LoadedPlugin loadPlugin(const std::string& bundlePath) {
    LoadedPlugin out;
    out.bundlePath = bundlePath;
    auto info = PosixFiles::readLimited(joinPath(bundlePath, "Contents/Info.json"), 1 << 16);
    if (!info) {
        out.error = "no bundle at " + bundlePath;
        return out;
    }
    auto parsed = parseJson(*info);
    if (!std::holds_alternative<Json>(parsed)) {
        out.error = "the bundle's Info.json is not JSON";
        return out;
    }
    const Json& j = std::get<Json>(parsed);
    out.identifier = j["identifier"].asString();
    std::string executable = j["executable"].asString();
    // The name comes from the bundle's own data and goes into a path, so it has to be a plain file
    // name before the join.
    if (!isPlainFileName(executable)) {
        out.error = "the bundle names no executable";
        return out;
    }
    std::string library = joinPath(bundlePath, "Contents/Linux/" + executable);
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, not at its first
    // call.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        out.error = dlerror();
        return out;
    }
    auto entry = reinterpret_cast<const PluginApi* (*)()>(dlsym(handle, kPluginEntrySymbol));
    if (!entry || !entry() || entry()->version != kPluginApiVersion) {
        out.error = "the bundle's code has no usable entry";
        return out;
    }
    out.api = entry();
    return out;  // the code stays loaded for the life of the process
}

std::string defaultBundlePath() {
    char buf[PATH_MAX];
    // readlink writes no terminating NUL, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "bundle/vardleCore.bundle";
    buf[n] = 0;
    std::string beside = joinPath(deleteLastPathComponent(buf), "bundle/vardleCore.bundle");
    // Installed, the program is in the system's programs folder and the bundle in the package's.
    return access(beside.c_str(), F_OK) == 0 ? beside : VARDLE_INSTALLED_BUNDLE_DIR;
}

}  // namespace vardle
