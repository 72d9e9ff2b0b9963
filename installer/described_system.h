// A machine described in memory, for the installer's tests: files, kernel values, the
// authority's answer and the helper's status are set by the test, and everything done to the
// outside is recorded in order as one line each.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "installer/installer_system.h"

namespace olvarin::described {

class DescribedSystem : public Files,
                        public KernelValues,
                        public Programs,
                        public Authority,
                        public PrivilegedHelper,
                        public WidgetLayer,
                        public Host {
  public:
    struct Entry {
        FileStatus status;
        std::string content;
    };

    // Describing the machine.
    void addFolder(const std::string& path, unsigned mode = 0755);
    void addFile(const std::string& path, const std::string& content, unsigned mode = 0644);
    void addLink(const std::string& path);
    // Takes the path away, with everything inside it.
    void remove(const std::string& path);
    // A driver folder whose property list holds this revision (an integer element).
    void addKext(const std::string& path, int revision);

    std::map<std::string, Entry> files;
    std::set<std::string> kernelValues;
    bool authorityPresent = true;
    Authorization answer = Authorization::Granted;
    int helperStatus = 0;

    // What happened, in order ("run /path arg", "authorize right", "notify name", ...).
    std::vector<std::string> events;
    System system();

    // Files
    std::optional<FileStatus> status(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    std::optional<std::string> read(const std::string& path, size_t limit) override;
    // KernelValues
    bool exists(const std::string& name) override { return kernelValues.count(name) > 0; }
    // Programs
    int runAndWait(const std::string& path, const std::vector<std::string>& args) override;
    // Authority
    bool create() override;
    Authorization copyRights(const std::string& right) override;
    void free() override { events.push_back("free"); }
    // PrivilegedHelper
    int runInstallation() override;
    // WidgetLayer
    void postNotification(const std::string& name) override { events.push_back("notify " + name); }
    // Host
    void log(const std::string& line) override { events.push_back("log " + line); }
    void syncFileSystems() override { events.push_back("sync"); }
    void sleep(double seconds) override;
};

// The application framework, recording into the machine's events.
class DescribedDesktop : public Desktop {
  public:
    explicit DescribedDesktop(std::vector<std::string>& events) : events_(events) {}
    bool display = true;
    bool windowShown = false;
    bool terminated = false;

    bool openMainWindow() override;
    void beep() override { events_.push_back("beep"); }
    void activateIgnoringOtherApps() override { events_.push_back("front"); }
    void closeMainWindow() override;
    void terminate() override;

  private:
    std::vector<std::string>& events_;
};

}  // namespace olvarin::described
