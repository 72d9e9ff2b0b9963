/*
 * Plays the installer's surroundings from a map of paths and a few preset answers. A test fills
 * the map, passes system() to the controller and then reads the events; actions add a line there,
 * while file lookups leave no trace. The desktop writes to the vector it was built with, so
 * sharing the machine's vector gives one common order.
 */
#include "installer/described_system.h"

namespace olvarin::described {

namespace {

// "/a/b" gives "/a"; "/a" and a name without a slash both give "/", where the climb through
// parents ends.
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The slash after the prefix matters: "/a/bc" is not inside "/a/b". The size test comes first, so
// the index is within the path.
bool isInside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

}  // namespace

// The mode is for the last folder only; parents that are lacking are added with the default one.
void DescribedSystem::addFolder(const std::string& path, unsigned mode) {
    Entry e;
    e.status.mode = mode;
    e.status.isDirectory = true;
    files[path] = e;
    if (path != "/" && !files.count(parentOf(path))) addFolder(parentOf(path));
}

void DescribedSystem::addFile(const std::string& path, const std::string& content, unsigned mode) {
    Entry e;
    e.status.mode = mode;
    e.status.isRegular = true;
    e.content = content;
    files[path] = e;
    if (!files.count(parentOf(path))) addFolder(parentOf(path));
}

// Neither regular nor a directory, so read() and isDirectory() turn it down. Parents are not
// added.
void DescribedSystem::addLink(const std::string& path) {
    Entry e;
    e.status.mode = 0777;
    e.status.isLink = true;
    files[path] = e;
}

// addFile() adds the parents too, so the kext path itself becomes a directory, as
// isDriverInstalled() requires.
void DescribedSystem::addKext(const std::string& path, int revision) {
    addFile(path + "/Contents/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>SWVersionRevision</key><integer>" +
                std::to_string(revision) + "</integer></dict></plist>\n");
}

// Every member points at this object, which must outlive the result; later changes to the
// description show through it.
System DescribedSystem::system() {
    System s;
    s.files = this;
    s.kernel = this;
    s.programs = this;
    s.authority = this;
    s.helper = this;
    s.widgetLayer = this;
    s.host = this;
    return s;
}

std::optional<FileStatus> DescribedSystem::status(const std::string& path) {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second.status;
}

bool DescribedSystem::isDirectory(const std::string& path) {
    auto s = status(path);
    return s && s->isDirectory;
}

// Content over the limit gives nothing rather than a shortened text; exactly the limit still
// passes.
std::optional<std::string> DescribedSystem::read(const std::string& path, size_t limit) {
    auto it = files.find(path);
    if (it == files.end() || !it->second.status.isRegular || it->second.content.size() > limit)
        return std::nullopt;
    return it->second.content;
}

void DescribedSystem::remove(const std::string& path) {
    for (auto it = files.begin(); it != files.end();)
        it = it->first == path || isInside(it->first, path) ? files.erase(it) : std::next(it);
}

// The attempt is recorded even when the path is unknown and the status is -1.
int DescribedSystem::runAndWait(const std::string& path, const std::vector<std::string>& args) {
    std::string line = "run " + path;
    for (auto& a : args) line += " " + a;
    events.push_back(line);
    return files.count(path) ? 0 : -1;
}

bool DescribedSystem::create() {
    events.push_back(authorityPresent ? "authority" : "no authority");
    return authorityPresent;
}

Authorization DescribedSystem::copyRights(const std::string& right) {
    events.push_back("authorize " + right);
    return answer;
}

// Installs nothing in the map: a test that needs the driver there afterwards must add it.
int DescribedSystem::runInstallation() {
    events.push_back("helper install");
    return helperStatus;
}

// Returns at once; the fraction is dropped, so 1.9 is recorded as "sleep 1".
void DescribedSystem::sleep(double seconds) {
    events.push_back("sleep " + std::to_string(static_cast<int>(seconds)));
}

bool DescribedDesktop::openMainWindow() {
    if (!display) {
        events_.push_back("no display");
        return false;
    }
    windowShown = true;
    events_.push_back("window");
    return true;
}

void DescribedDesktop::closeMainWindow() {
    windowShown = false;
    events_.push_back("close");
}

void DescribedDesktop::terminate() {
    terminated = true;
    events_.push_back("quit");
}

}  // namespace olvarin::described
