// The installer's services on the real Linux machine. Paths arrive whole: the program puts its
// fixed paths under its root ("/" on a real machine, a folder in tests) before handing them on.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "installer/installer_system.h"

namespace olvarin::linux_side {

// Runs a program with no shell and the given environment, and waits for it to exit.
int spawnAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& env);

class PosixFiles : public Files {
  public:
    std::optional<FileStatus> status(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    std::optional<std::string> read(const std::string& path, size_t limit) override;
};

// "kern.cpu_temperature" exists while a CPU temperature driver publishes its sensor: a hwmon
// device named coretemp or k10temp.
class HwmonKernelValues : public KernelValues {
  public:
    explicit HwmonKernelValues(std::string root) : root_(std::move(root)) {}
    bool exists(const std::string& name) override;

  private:
    std::string root_;
};

class SpawnedPrograms : public Programs {
  public:
    int runAndWait(const std::string& path, const std::vector<std::string>& args) override;
};

// The polkit authority on the system bus. The right is asked as the installer's own action,
// which the policy file org.vardle.olvarin.policy declares.
class PolkitAuthority : public Authority {
  public:
    explicit PolkitAuthority(std::string actionId) : actionId_(std::move(actionId)) {}
    ~PolkitAuthority() override;
    bool create() override;
    Authorization copyRights(const std::string& right) override;
    void free() override;

  private:
    std::string actionId_;
    GDBusConnection* bus_ = nullptr;
};

// The helper through pkexec, with a fixed argument vector.
class PkexecHelper : public PrivilegedHelper {
  public:
    PkexecHelper(std::string pkexec, std::string helper)
        : pkexec_(std::move(pkexec)), helper_(std::move(helper)) {}
    int runInstallation() override;

  private:
    std::string pkexec_;
    std::string helper_;
};

// The widget layer's notifications reach the host as a signal of ours on the session bus,
// sent from the connection that owns the installer's name.
class SessionBusWidgetLayer : public WidgetLayer {
  public:
    explicit SessionBusWidgetLayer(std::function<GDBusConnection*()> connection)
        : connection_(std::move(connection)) {}
    void postNotification(const std::string& name) override;

  private:
    std::function<GDBusConnection*()> connection_;
};

class ProcessHost : public Host {
  public:
    ProcessHost();
    void log(const std::string& line) override;
    void syncFileSystems() override;
    void sleep(double seconds) override;
};

inline constexpr char kSignalPath[] = "/org/vardle/WidgetLayer";
inline constexpr char kSignalInterface[] = "org.vardle.WidgetLayer";
inline constexpr char kSignalMember[] = "Notification";

}  // namespace olvarin::linux_side
