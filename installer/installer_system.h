// What the installer needs of the operating system, as small interfaces of its own: the real
// machine in linux_system.*, a described one for tests in described_system.*. The installer
// shares no code with the plug-in.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace olvarin {

// The attributes of a path itself: a final link is not followed.
struct FileStatus {
    unsigned mode = 0;  // permission bits, set-user-id (04000) included
    bool isLink = false;
    bool isDirectory = false;
    bool isRegular = false;
    unsigned owner = 0;
};

class Files {
  public:
    virtual ~Files() = default;
    virtual std::optional<FileStatus> status(const std::string& path) = 0;
    // An existing directory (a link to one counts).
    virtual bool isDirectory(const std::string& path) = 0;
    // The file's bytes, or nullopt when missing, unreadable or longer than the limit.
    virtual std::optional<std::string> read(const std::string& path, size_t limit) = 0;
};

class KernelValues {
  public:
    virtual ~KernelValues() = default;
    // Whether the kernel reports the value at all ("kern.cpu_temperature").
    virtual bool exists(const std::string& name) = 0;
};

class Programs {
  public:
    virtual ~Programs() = default;
    // Starts the program with these arguments (no shell) and waits until it has exited. The
    // exit status, or -1 when it could not be started or did not exit normally.
    virtual int runAndWait(const std::string& path, const std::vector<std::string>& args) = 0;
};

enum class Authorization {
    Granted,
    Refused,
    Cancelled,
    // The authority does not know the installer's action (its policy is not installed): the
    // helper's own run through the privilege tool asks instead.
    AskedByHelper,
};

class Authority {
  public:
    virtual ~Authority() = default;
    // A reference to the authority; false when there is none to ask.
    virtual bool create() = 0;
    // Asks for the right, letting the system ask the user for an administrator's password.
    virtual Authorization copyRights(const std::string& right) = 0;
    virtual void free() = 0;
};

// The privileged steps of the installation: one helper of ours, started through the privilege
// tool with a fixed argument vector, so that the user is asked at most once.
class PrivilegedHelper {
  public:
    virtual ~PrivilegedHelper() = default;
    // The helper's exit status; kRefused when the privilege tool refused to start it.
    virtual int runInstallation() = 0;
    static constexpr int kRefused = 126;
    static constexpr int kNoAuthorization = 127;
};

// The widget layer's notifications, posted from this process.
class WidgetLayer {
  public:
    virtual ~WidgetLayer() = default;
    virtual void postNotification(const std::string& name) = 0;
};

// Process-level services: the process log, flushing the file systems, pausing.
class Host {
  public:
    virtual ~Host() = default;
    virtual void log(const std::string& line) = 0;
    virtual void syncFileSystems() = 0;
    virtual void sleep(double seconds) = 0;
};

struct System {
    Files* files = nullptr;
    KernelValues* kernel = nullptr;
    Programs* programs = nullptr;
    Authority* authority = nullptr;
    PrivilegedHelper* helper = nullptr;
    WidgetLayer* widgetLayer = nullptr;
    Host* host = nullptr;
};

// The application framework: the window from the interface file, the alert sound, the front.
class Desktop {
  public:
    virtual ~Desktop() = default;
    // Loads the interface file and shows its window; false when there is no display to show
    // it on (the reason has gone to standard error).
    virtual bool openMainWindow() = 0;
    virtual void beep() = 0;
    virtual void activateIgnoringOtherApps() = 0;
    virtual void closeMainWindow() = 0;
    virtual void terminate() = 0;
};

// Where the installer finds its pieces. On Linux fixed when the installer is built; under a
// root for tests.
struct Layout {
    std::string resources;        // the application folder's resources
    std::string installedKext;    // the driver's installed copy
    std::string installedLoader;  // the set-user-id loader, beside it in the extensions folder
};

}  // namespace olvarin
