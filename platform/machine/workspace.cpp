/*
 * Plays the workspace from the "workspace" part of the machine's description, looked up again at
 * each call. The calls that open or launch something start nothing: they work out whether it would
 * succeed, record that as an event and return it. The other calls only look things up and leave no
 * event.
 */
#include "platform/machine/workspace.h"

namespace vardle {

// The pointer leads into the description, so callers use it at once and don't keep it. An entry
// that is not an object counts as not installed.
const Json* MachineWorkspace::installed(const std::string& name) const {
    const Json* app = m_.description().at({"workspace", "installed"}).find(name);
    return app && app->isObject() ? app : nullptr;
}

bool MachineWorkspace::openFile(const std::string& path) {
    bool ok = false;
    for (auto& app : m_.description().at({"workspace", "applications"}).asArray())
        if (app.isString() && app.asString() == path) ok = true;
    m_.record("open", Json::Object{{"path", path}, {"opened", ok}});
    return ok;
}

bool MachineWorkspace::openFileWithApplication(const std::string& path, const std::string& name) {
    const Json* app = installed(name);
    // The order matters: app is tested before it is dereferenced, and the file is looked for only
    // when the application opens files.
    bool ok = app && (*app)["opens_files"].asBool(false) && m_.platform().files->exists(path);
    m_.record("open", Json::Object{{"path", path}, {"application", name}, {"opened", ok}});
    return ok;
}

std::optional<std::string> MachineWorkspace::fullPathForApplication(const std::string& name) {
    const Json* app = installed(name);
    if (!app || !(*app)["path"].isString()) return std::nullopt;
    return (*app)["path"].asString();
}

bool MachineWorkspace::launchApplication(const std::string& name) {
    const Json* app = installed(name);
    bool ok = app && (*app)["launches"].asBool(true);
    m_.record("launch", Json::Object{{"name", name}, {"launched", ok}});
    return ok;
}

std::optional<Icon> MachineWorkspace::iconForFile(const std::string& path) {
    // Installed applications go first, so a path also listed under "icons" still gets its
    // application's icon, even the generic one.
    for (auto& [name, app] : m_.description().at({"workspace", "installed"}).asObject())
        if (app["path"].isString() && app["path"].asString() == path)
            return Icon{app["icon"].isString() ? app["icon"].asString() : "generic-application"};
    const Json* icon = m_.description().at({"workspace", "icons"}).find(path);
    if (icon && icon->isString()) return Icon{icon->asString()};
    return std::nullopt;
}

std::optional<ProcessBundle> MachineWorkspace::processBundle(int64_t pid) {
    const Json* p = m_.description().at({"workspace", "processes"}).find(std::to_string(pid));
    if (!p || !p->isObject()) return std::nullopt;
    ProcessBundle b;
    if ((*p)["identifier"].isString()) b.identifier = (*p)["identifier"].asString();
    if ((*p)["path"].isString()) b.path = (*p)["path"].asString();
    // The length test keeps the start of the comparison in range and leaves out a bare ".app";
    // "/A.app", 6 long, is compared from position 2.
    bool app = b.path && b.path->size() > 4 && b.path->compare(b.path->size() - 4, 4, ".app") == 0;
    b.application = (*p)["application"].asBool(app);
    return b;
}

}  // namespace vardle
