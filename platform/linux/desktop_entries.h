// The installed applications: the desktop entries of the data folders' "applications/",
// read through GIO's GDesktopAppInfo, and which of them a process runs.
#pragma once

#include <gio/gdesktopappinfo.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_bundle.h"

namespace vardle::linux_source {

struct DesktopEntry {
    std::string id;    // the desktop-file id, "org.example.Calculator.desktop"
    std::string path;  // the entry's file
    std::string name;  // its Name, as the desktop shows it
    std::string untranslatedName;
    std::string program;                   // the resolved executable; empty when not found
    std::vector<std::string> literalArgs;  // the Exec arguments before the first field code
    GDesktopAppInfo* info = nullptr;       // owned
};

class DesktopEntries {
  public:
    // dataDirs: most important first; an id found in two folders is the first folder's.
    // procRoot: where the processes are read.
    explicit DesktopEntries(std::vector<std::string> dataDirs, std::string procRoot = "/proc");
    ~DesktopEntries();
    DesktopEntries(const DesktopEntries&) = delete;
    DesktopEntries& operator=(const DesktopEntries&) = delete;

    const std::vector<std::string>& dataDirs() const { return dirs_; }

    // The application the desktop knows by this name: its Name (as shown, or untranslated),
    // or its id with or without ".desktop"; exact matches before matches that ignore case.
    const DesktopEntry* byName(const std::string& name);
    // The entry with this id ("x.desktop", or "x"); a name with a slash, "." or ".." is none.
    const DesktopEntry* byId(const std::string& id);

    // nullopt: no such process. Otherwise the entry's id (less ".desktop") and file when
    // something names the process's application, else an empty identifier. In order: the
    // systemd unit the desktop started it in, GIO_LAUNCHED_DESKTOP_FILE when the launched
    // process is this one, a sandbox's info file, then the executable when exactly one entry
    // runs it with the most of its fixed arguments. GIO counts an entry whose program isn't
    // installed as no application.
    std::optional<ProcessBundle> processBundle(int64_t pid);

    // Launches the entry, without a shell, with these files; true when it started.
    bool launch(const DesktopEntry& entry, const std::vector<std::string>& files = {});
    // Whether the entry declares that it opens files of this content type.
    bool opensType(const DesktopEntry& entry, const std::string& contentType);

  private:
    void refresh();
    void scan(const std::string& root, const std::string& folder, const std::string& prefix,
              int depth);
    const DesktopEntry* entryFor(int64_t pid);
    std::vector<std::string> dirs_;
    std::string proc_;
    std::vector<DesktopEntry> entries_;
    std::map<std::string, int64_t> stamps_;  // folder -> modification time of the last scan
    bool scanned_ = false;
};

}  // namespace vardle::linux_source
