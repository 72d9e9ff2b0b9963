/*
 * Exercises the installer with GoogleTest, from reading a revision number up to the privileged
 * copy. The start-up, install and cancel tests drive an AppController over described services and
 * compare a single event list that the system and the desktop both add to, so the order of actions
 * counts as much as the actions. The install-step tests run the real runInstallSteps on files in a
 * temporary folder, with the running user as owner. Tests of install and cancel first call
 * awakeFromNib, then clear the list so that start-up's events don't mix with those under test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "installer/app_controller.h"
#include "installer/described_system.h"
#include "installer/install_steps.h"
#include "installer/linux_system.h"
#include "installer/revision.h"
#include "installer/temperature_module.h"

namespace olvarin {
namespace {

using described::DescribedDesktop;
using described::DescribedSystem;
using Events = std::vector<std::string>;

// ---- The revision in the driver's property list ----

std::string plistWith(const std::string& value) {
    // The value lands inside the dictionary after a complete key and string, so it must itself be
    // a whole key and element pair. An empty value gives a well-formed list without the revision
    // key.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleName</key><string>Sundrel</string>" +
           value + "</dict></plist>\n";
}

// A real is truncated (7.9 gives 7), text is read up to its first non-digit after leading blanks
// (" 12abc" gives 12), and a number beyond int is clamped to INT_MAX or INT_MIN. A missing key, a
// boolean, an array at the top or broken XML gives 0. The list cut at 90 characters ends just
// after the "<" that opens the first string, ahead of the revision key.
TEST(Revision, IsReadAsAnIntegerFromANumberOrANumericText) {
    struct Case {
        std::string list;
        int revision;
    } cases[] = {
        {plistWith("<key>SWVersionRevision</key><integer>5</integer>"), 5},
        {plistWith("<key>SWVersionRevision</key><string>12</string>"), 12},
        {plistWith("<key>SWVersionRevision</key><string> 12abc</string>"), 12},
        {plistWith("<key>SWVersionRevision</key><string>abc</string>"), 0},
        {plistWith("<key>SWVersionRevision</key><integer>-3</integer>"), -3},
        {plistWith("<key>SWVersionRevision</key><real>7.9</real>"), 7},
        {plistWith("<key>SWVersionRevision</key><integer>99999999999</integer>"), INT_MAX},
        {plistWith("<key>SWVersionRevision</key><string>-99999999999</string>"), INT_MIN},
        {plistWith("<key>SWVersionRevision</key><true/>"), 0},
        {plistWith(""), 0},
        {"<plist version=\"1.0\"><array><integer>5</integer></array></plist>", 0},
        {plistWith("<key>SWVersionRevision</key><integer>5</integer>").substr(0, 90), 0},
        {"not a property list at all", 0},
        {"", 0},
    };
    for (auto& c : cases) EXPECT_EQ(revisionFromPropertyList(c.list), c.revision) << c.list;
}

TEST(Revision, IsReadFromABinaryList) {
    std::ifstream in(std::string(OLVARIN_SOURCE_DIR) + "/fuzz/corpus/revision/binary.plist",
                     std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // A file that can't be opened also leaves the buffer empty. Stopping here tells that apart
    // from a parser that returns 0 for a good list.
    ASSERT_FALSE(bytes.str().empty());
    EXPECT_EQ(revisionFromPropertyList(bytes.str()), 5);
}

// ---- Start-up: quit, load and quit, or the window ----

const Layout kLayout{"/app/Contents/Resources", "/ext/Sundrel.kext", "/ext/Mavrel"};

// The members are initialised in the order they are declared, and each builds on those before it:
// services and desktop come from system, and controller takes both. Reordering them would hand
// over objects that are not yet constructed.
struct Machine {
    DescribedSystem system;
    System services = system.system();
    DescribedDesktop desktop{system.events};
    AppController controller{services, desktop, kLayout};

    // installed < 0: no installed copy.
    Machine(int installed, int resource, bool setUserId, bool loaded) {
        // The application's own driver and loader are present in each Machine. A test that needs
        // one of them missing removes it afterwards.
        system.addKext("/app/Contents/Resources/Sundrel.kext", resource);
        system.addFile("/app/Contents/Resources/Mavrel", "loader", 0755);
        if (installed >= 0) system.addKext("/ext/Sundrel.kext", installed);
        // When setUserId is false, no file is placed at /ext/Mavrel at all, so such a Machine has
        // no installed loader rather than one with plain permissions.
        if (setUserId) system.addFile("/ext/Mavrel", "loader", 04755);
        if (loaded) system.kernelValues.insert("kern.cpu_temperature");
    }
};

// What start-up records when it offers the installation. The alert and the notification come after
// the window is up, and bringing the application to the front comes last.
const Events kWindow = {"window", "beep", "notify com.apple.dashboard.dismiss", "front"};

// Start-up quits without a window only if the installed revision is at least the resource's (6
// against 5 passes, 4 against 5 does not) and the set-user-id loader is in place. If the driver is
// then not loaded, the loader is run first. A loaded driver alone is not enough: with no installed
// copy the window still opens.
TEST(StartUp, DecidesFromRevisionLoaderBitAndLoadedDriver) {
    struct Case {
        const char* what;
        int installed, resource;
        bool setUserId, loaded;
        Events events;
    } cases[] = {
        {"current and loaded", 5, 5, true, true, {"quit"}},
        {"newer installed copy stays", 6, 5, true, true, {"quit"}},
        {"older installed copy, loaded", 4, 5, true, true, kWindow},
        {"loader without its bit", 5, 5, false, true, kWindow},
        {"nothing installed, loaded", -1, 5, true, true, kWindow},
        {"current, not loaded", 5, 5, true, false, {"run /ext/Mavrel", "quit"}},
        {"not installed, not loaded", -1, 5, false, false, kWindow},
    };
    for (auto& c : cases) {
        Machine m(c.installed, c.resource, c.setUserId, c.loaded);
        m.controller.awakeFromNib();
        EXPECT_EQ(m.system.events, c.events) << c.what;
        // A row ending in "quit" must also have terminated the desktop, and a row ending with the
        // window must not. Each row needs at least one event, because back() on an empty list is
        // undefined.
        EXPECT_EQ(m.desktop.terminated, c.events.back() == "quit") << c.what;
    }
}

TEST(StartUp, AMissingPropertyListOrKeyCountsAsRevisionZero) {
    Machine missingInstalled(5, 5, true, true);
    missingInstalled.system.files.erase("/ext/Sundrel.kext/Contents/Info.plist");
    EXPECT_FALSE(missingInstalled.controller.isDriverInstalled() &&
                 missingInstalled.controller.kextPath().empty());
    missingInstalled.controller.awakeFromNib();
    // The installed copy now counts as 0 against the resource's 5, so it is older and the window
    // opens although the driver is loaded.
    EXPECT_EQ(missingInstalled.system.events, kWindow);

    Machine bothMissing(5, 5, true, true);
    bothMissing.system.files.erase("/ext/Sundrel.kext/Contents/Info.plist");
    bothMissing.system.files.erase("/app/Contents/Resources/Sundrel.kext/Contents/Info.plist");
    bothMissing.controller.awakeFromNib();
    // With both lists gone the comparison is 0 against 0. Equal revisions count as current, so
    // start-up quits just as it does for 5 against 5.
    EXPECT_EQ(bothMissing.system.events, Events{"quit"});
}

TEST(StartUp, ALinkInPlaceOfTheLoaderIsNotInstalled) {
    Machine m(5, 5, false, true);
    m.system.addLink("/ext/Mavrel");
    // The link gets the mode of a proper loader, so being a link is the only thing left that can
    // make it count as not installed.
    m.system.files["/ext/Mavrel"].status.mode = 04755;
    m.controller.awakeFromNib();
    EXPECT_EQ(m.system.events, kWindow);
}

TEST(StartUp, ResourcesLackingTheDriverOrLoaderCountAsNotInstalled) {
    for (const char* missing :
         {"/app/Contents/Resources/Mavrel", "/app/Contents/Resources/Sundrel.kext"}) {
        Machine m(5, 5, true, true);
        m.system.remove(missing);
        m.system.events.clear();
        m.controller.awakeFromNib();
        EXPECT_EQ(m.system.events, kWindow) << missing;
        // Installing has nothing to copy from: it asks, changes nothing and quits.
        m.system.events.clear();
        // The right is still asked for, but no helper run, sync or loader run follows. The
        // authority is freed before the window closes.
        m.controller.install();
        EXPECT_EQ(m.system.events, (Events{"authority", "authorize system.privilege.admin", "front",
                                           "free", "close", "quit"}))
            << missing;
    }
}

// Revision 4 against 5 would normally open the window. When it can't be shown, start-up skips the
// beep, the notification and the move to the front, since nobody could answer the window.
TEST(StartUp, WithoutADisplayQuitsInsteadOfWaiting) {
    Machine m(4, 5, true, true);
    m.desktop.display = false;
    m.controller.awakeFromNib();
    EXPECT_EQ(m.system.events, (Events{"no display", "quit"}));
}

// ---- Installing ----

TEST(Install, FollowsTheAuthorityAndTheHelper) {
    const Events asked = {"authority", "authorize system.privilege.admin", "front"};
    // The file systems are flushed and a second passes before the loader runs, and the authority
    // is held until the loader has been run.
    const Events loadAndQuit = {"sync", "sleep 1", "run /ext/Mavrel", "free", "close", "quit"};
    // The first list is taken by value, so asked and loadAndQuit stay unchanged and can be reused
    // from row to row.
    auto then = [](Events a, const Events& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        Authorization answer;
        int helperStatus;
        Events events;
    } cases[] = {
        {"granted", Authorization::Granted, 0, then(then(asked, {"helper install"}), loadAndQuit)},
        {"refused", Authorization::Refused, 0, then(asked, {"free", "close", "quit"})},
        {"cancelled", Authorization::Cancelled, 0, then(asked, {"free", "close", "quit"})},
        {"pkexec asks and grants", Authorization::AskedByHelper, 0,
         then(then(asked, {"helper install"}), loadAndQuit)},
        {"pkexec refuses", Authorization::AskedByHelper, 126,
         then(asked, {"helper install", "free", "close", "quit"})},
        {"pkexec finds no agent", Authorization::AskedByHelper, 127,
         then(asked, {"helper install", "free", "close", "quit"})},
        {"a tool fails", Authorization::Granted, 1,
         then(then(asked, {"helper install",
                           "log Olvarin: the installation failed (status 1); it is offered again "
                           "at next load"}),
              loadAndQuit)},
    };
    for (auto& c : cases) {
        // Nothing is installed or loaded, so install can't take the shorter paths for a current
        // driver and has to reach the helper once it is authorized.
        Machine m(-1, 5, false, false);
        m.controller.awakeFromNib();
        m.system.events.clear();
        m.system.answer = c.answer;
        m.system.helperStatus = c.helperStatus;
        m.controller.install();
        EXPECT_EQ(m.system.events, c.events) << c.what;
        // The application ends in every row, whether the installation was granted, refused or
        // failed.
        EXPECT_TRUE(m.desktop.terminated) << c.what;
    }
}

// This is the one outcome of install in these tests that does not quit: with no authority to ask,
// the window stays up and nothing is freed or closed.
TEST(Install, WithoutAnAuthorityKeepsTheWindowOpen) {
    Machine m(-1, 5, false, false);
    m.controller.awakeFromNib();
    m.system.events.clear();
    m.system.authorityPresent = false;
    m.controller.install();
    EXPECT_EQ(m.system.events, Events{"no authority"});
    EXPECT_TRUE(m.desktop.windowShown);
    EXPECT_FALSE(m.desktop.terminated);
}

// The older revision 4 makes start-up open the window, then revision 5 takes its place. Install
// must look at the installed copy again rather than rely on what start-up found, or it would run
// the helper needlessly. The right is still asked for before the loader is run.
TEST(Install, ACurrentDriverThatIsNotLoadedIsOnlyLoaded) {
    for (auto answer : {Authorization::Granted, Authorization::AskedByHelper}) {
        Machine m(4, 5, true, false);
        m.controller.awakeFromNib();
        // Meanwhile the current revision has arrived, but nothing loaded it.
        m.system.addKext("/ext/Sundrel.kext", 5);
        m.system.events.clear();
        m.system.answer = answer;
        m.controller.install();
        EXPECT_EQ(m.system.events,
                  (Events{"authority", "authorize system.privilege.admin", "front", "sync",
                          "sleep 1", "run /ext/Mavrel", "free", "close", "quit"}));
    }
}

// Here the driver is loaded as well, so not even the authority is created. Install only closes the
// window and quits.
TEST(Install, NothingIsAskedWhenTheDriverIsCurrentAndLoaded) {
    Machine m(4, 5, true, true);
    m.controller.awakeFromNib();
    m.system.addKext("/ext/Sundrel.kext", 5);
    m.system.events.clear();
    m.controller.install();
    EXPECT_EQ(m.system.events, (Events{"close", "quit"}));
}

TEST(Cancel, ClosesTheWindowAndQuits) {
    Machine m(-1, 5, false, false);
    m.controller.awakeFromNib();
    m.system.events.clear();
    m.controller.cancel();
    EXPECT_EQ(m.system.events, (Events{"close", "quit"}));
    EXPECT_TRUE(m.controller.applicationShouldTerminateAfterLastWindowClosed());
}

// ---- The privileged steps ----

class TempRoot {
  public:
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array and
    // not a string literal.
    TempRoot() {
        char tmpl[] = "/tmp/olvarin-test-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    // The owner's rights are restored on the top folder first so that its contents can be removed.
    // The forms taking an error code report a failure through it, whereas an exception leaving a
    // destructor would end the program. Links are removed as links, so a target outside the
    // folder, such as /etc/passwd, is untouched. The object owns the folder, so a copy of it would
    // delete the folder under the original.
    ~TempRoot() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
    // Missing parent folders are created with whatever the process's umask leaves. The install
    // steps refuse a folder that group or others may write, so the tests using them need a umask
    // that masks those bits, such as 022.
    void write(const std::string& rel, const std::string& text, unsigned mode = 0644) const {
        std::filesystem::create_directories(std::filesystem::path(*this / rel).parent_path());
        // The temporary stream is closed at the end of this statement, so the text is written
        // before the mode changes. The chmod then sets the exact mode, which creation alone would
        // leave to the umask.
        std::ofstream(*this / rel) << text;
        chmod((*this / rel).c_str(), mode);
    }

  private:
    std::string path_;
};

// The helper's layout under a folder of its own, with the running user in root's place: the
// tests run as any user.
struct HelperRoot {
    TempRoot root;
    InstallPaths paths;
    Events logged;

    // Builds a layout that installs without complaint, so a test only has to spoil the one thing
    // it is about. paths.running stays empty, which skips the comparison with the running program:
    // that program is the test, not the helper.
    HelperRoot() {
        root.write("usr/libexec/vardle/olvarin-helper", "helper", 0755);
        root.write("usr/lib/vardle/Olvarin.app/Contents/Resources/Sundrel.kext/Contents/Info.plist",
                   plistWith("<key>SWVersionRevision</key><integer>5</integer>"));
        root.write(
            "usr/lib/vardle/Olvarin.app/Contents/Resources/Sundrel.kext/Contents/Linux/"
            "coretemp.conf",
            "coretemp\n");
        root.write(
            "usr/lib/vardle/Olvarin.app/Contents/Resources/Sundrel.kext/Contents/Linux/"
            "k10temp.conf",
            "k10temp\n");
        root.write("usr/lib/vardle/Olvarin.app/Contents/Resources/Mavrel", "loader", 0755);
        // This vendor selects coretemp, so coretemp.conf is the boot entry that gets installed
        // unless a test rewrites the file.
        root.write("proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\n");
        // The steps don't create this folder. Without it they would skip the boot entry and still
        // return 0.
        std::filesystem::create_directories(root / "etc/modules-load.d");
        std::filesystem::create_directories(root / "usr/local/lib");
        // The ownership checks begin at this folder. Starting from "/" they would meet folders the
        // running user doesn't own, and /tmp, which others may write.
        paths.top = root.path();
        paths.helper = root / "usr/libexec/vardle/olvarin-helper";
        paths.resources = root / "usr/lib/vardle/Olvarin.app/Contents/Resources";
        // Neither vardle nor Extensions exists below usr/local/lib yet, so a plain run also covers
        // the making of missing folders.
        paths.extensions = root / "usr/local/lib/vardle/Extensions";
        paths.modulesLoad = root / "etc/modules-load.d";
        paths.cpuinfo = root / "proc/cpuinfo";
        // An ordinary user may give a file to itself and its own group, so the fchown calls
        // succeed without root.
        paths.owner = getuid();
        paths.group = getgid();
    }
    int run(std::ostringstream& err) {
        return runInstallSteps(paths, err, [&](const std::string& l) { logged.push_back(l); });
    }
    // A file that is absent, unreadable or over 1 MiB comes back as "(missing)", so a failed
    // comparison shows readable text instead of dereferencing an empty optional.
    std::string read(const std::string& path) {
        auto text = linux_side::PosixFiles().read(path, 1 << 20);
        return text ? *text : "(missing)";
    }
    std::string resource(const std::string& rel) const { return paths.resources + "/" + rel; }
};

TEST(InstallSteps, PutTheDriverAndASetUserIdLoaderInTheExtensionsFolder) {
    HelperRoot t;
    std::ostringstream err;
    ASSERT_EQ(t.run(err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(revisionFromPropertyList(t.read(t.paths.installedKext() + "/Contents/Info.plist")),
              5);
    auto loader = linux_side::PosixFiles().status(t.paths.installedLoader());
    ASSERT_TRUE(loader);
    // The resource has mode 0755, so the set-user-id bit can only come from the install step. The
    // check also covers the order there, because a change of owner after the mode was set could
    // clear the bit.
    EXPECT_EQ(loader->mode, 04755u);
    EXPECT_EQ(t.read(t.paths.installedLoader()), "loader");
    EXPECT_EQ(t.read(t.paths.modulesLoadEntry()), "coretemp\n");
    EXPECT_EQ(t.logged, Events{t.paths.installedLoader()});
    // Nothing copied keeps a write bit for anyone but its owner.
    for (auto& e : std::filesystem::recursive_directory_iterator(t.paths.installedKext()))
        EXPECT_EQ(static_cast<unsigned>(e.status().permissions()) & 022, 0u) << e.path();
}

TEST(InstallSteps, ReplaceAnOlderCopyRatherThanNestInsideIt) {
    HelperRoot t;
    t.root.write("usr/local/lib/vardle/Extensions/Sundrel.kext/Contents/Info.plist",
                 plistWith("<key>SWVersionRevision</key><integer>4</integer>"));
    // Only the older copy has this file, so it would survive if the new tree were written over the
    // old one instead of replacing it.
    t.root.write("usr/local/lib/vardle/Extensions/Sundrel.kext/Contents/Linux/old.conf", "x");
    t.root.write("usr/local/lib/vardle/Extensions/Mavrel", "old loader", 04755);
    // The steps create files with O_EXCL, so an old entry or loader that was not removed first
    // would make the run fail rather than be overwritten.
    t.root.write("etc/modules-load.d/vardle-cpu-temperature.conf", "old\n");
    std::ostringstream err;
    ASSERT_EQ(t.run(err), 0) << err.str();
    std::string kext = t.paths.installedKext();
    EXPECT_EQ(revisionFromPropertyList(t.read(kext + "/Contents/Info.plist")), 5);
    EXPECT_FALSE(std::filesystem::exists(kext + "/Sundrel.kext"));
    EXPECT_FALSE(std::filesystem::exists(kext + "/Contents/Linux/old.conf"));
    EXPECT_EQ(t.read(t.paths.installedLoader()), "loader");
    EXPECT_EQ(t.read(t.paths.modulesLoadEntry()), "coretemp\n");
}

// Each row spoils one thing in a fresh HelperRoot and expects status 1, a single line naming the
// cause, and no trace of an installation. A new check in the steps should get its own row here.
TEST(InstallSteps, RefuseWithOneLineAndInstallNothing) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(HelperRoot&)> spoil;
        // Only part of the message is compared, because the full line also holds the helper's
        // prefix and the random name of the temporary folder.
        const char* said;
    } cases[] = {
        {"a link in place of the loader",
         [](HelperRoot& t) {
             // The target is a file that would pass the owner and mode checks, so the link itself
             // is the only ground for refusal. Opening with O_NOFOLLOW fails with ELOOP, which
             // becomes "is a link".
             t.root.write("elsewhere/Mavrel", "mine", 0755);
             fs::remove(t.resource("Mavrel"));
             fs::create_symlink(t.root / "elsewhere/Mavrel", t.resource("Mavrel"));
         },
         "Mavrel is a link"},
        {"a link in place of a boot entry",
         [](HelperRoot& t) {
             std::string entry = t.resource("Sundrel.kext/Contents/Linux/coretemp.conf");
             fs::remove(entry);
             fs::create_symlink("/etc/passwd", entry);
         },
         "coretemp.conf is a link"},
        {"a link in place of the driver",
         [](HelperRoot& t) {
             fs::rename(t.resource("Sundrel.kext"), t.root / "elsewhere.kext");
             fs::create_symlink(t.root / "elsewhere.kext", t.resource("Sundrel.kext"));
         },
         "Sundrel.kext is a link"},
        {"a link in place of the helper",
         [](HelperRoot& t) {
             t.root.write("elsewhere/helper", "mine", 0755);
             fs::remove(t.paths.helper);
             // The helper's path is checked with lstat, which sees the link itself and not the
             // file it leads to.
             fs::create_symlink(t.root / "elsewhere/helper", t.paths.helper);
         },
         "olvarin-helper is a link"},
        {"a loader others may write",
         [](HelperRoot& t) { chmod(t.resource("Mavrel").c_str(), 0775); },
         "Mavrel is writable by others than root"},
        {"a boot entry others may write",
         [](HelperRoot& t) {
             // The described processor needs coretemp, not k10temp. The refusal shows that the
             // whole driver folder is checked, including entries this machine won't use at boot.
             chmod(t.resource("Sundrel.kext/Contents/Linux/k10temp.conf").c_str(), 0666);
         },
         "k10temp.conf is writable by others than root"},
        {"a folder above the resources others may write",
         [](HelperRoot& t) { chmod((t.root / "usr/lib/vardle").c_str(), 0775); },
         "usr/lib/vardle is writable by others than root"},
        {"a folder above the helper others may write",
         [](HelperRoot& t) { chmod((t.root / "usr").c_str(), 0777); },
         "usr is writable by others than root"},
        {"a helper that is not the program running",
         [](HelperRoot& t) {
             // The two files differ in inode, and the steps compare device and inode rather than
             // names or contents.
             t.root.write("elsewhere/running", "other", 0755);
             t.paths.running = t.root / "elsewhere/running";
         },
         "olvarin-helper is not the program running"},
        {"a pipe in place of the loader",
         [](HelperRoot& t) {
             fs::remove(t.resource("Mavrel"));
             // With O_NONBLOCK, opening a pipe for reading returns at once. Without it the helper
             // would wait for a writer and the test would hang. The type is then refused from the
             // open descriptor.
             mkfifo(t.resource("Mavrel").c_str(), 0644);
         },
         "Mavrel is neither a file nor a folder"},
        {"an extensions folder anyone may write",
         [](HelperRoot& t) {
             fs::create_directories(t.paths.extensions);
             // create_directories is subject to the umask, so the open mode has to be set
             // separately.
             chmod(t.paths.extensions.c_str(), 0777);
         },
         "Extensions is writable by others than root"},
        {"a link on the way to the extensions folder",
         [](HelperRoot& t) {
             fs::create_directories(t.root / "elsewhere/Extensions");
             // The walk to the extensions folder opens each name with both O_DIRECTORY and
             // O_NOFOLLOW. A link may then fail as ELOOP or ENOTDIR, hence a message that covers
             // both cases.
             fs::create_symlink(t.root / "elsewhere", t.root / "usr/local/lib/vardle");
         },
         "vardle is a link or not a folder"},
        {"a boot-entry folder anyone may write",
         [](HelperRoot& t) { chmod(t.paths.modulesLoad.c_str(), 0777); },
         "modules-load.d is writable by others than root"},
        {"a driver without this processor's boot entry",
         [](HelperRoot& t) {
             fs::remove(t.resource("Sundrel.kext/Contents/Linux/k10temp.conf"));
             // HygonGenuine maps to k10temp, whose entry was just removed. The coretemp entry is
             // still there but must not be used in its place.
             t.root.write("proc/cpuinfo", "vendor_id\t: HygonGenuine\n");
         },
         "has no boot entry for k10temp"},
    };
    for (auto& c : cases) {
        HelperRoot t;
        c.spoil(t);
        std::ostringstream err;
        EXPECT_EQ(t.run(err), 1) << c.what;
        std::string said = err.str();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
        EXPECT_FALSE(fs::exists(t.paths.installedKext())) << c.what;
        EXPECT_FALSE(fs::exists(t.paths.installedLoader())) << c.what;
        EXPECT_FALSE(fs::exists(t.paths.modulesLoadEntry())) << c.what;
        // The loader's path is logged after the driver has been written, so an empty log also
        // shows that the run stopped before that point.
        EXPECT_EQ(t.logged, Events{}) << c.what;
        // For the row with a linked folder, this makes sure nothing was written through the link
        // to its target.
        EXPECT_FALSE(fs::exists(t.root / "elsewhere/Extensions/Mavrel")) << c.what;
    }
}

// The vendor is found whether tabs or spaces surround the colon, and with a carriage return or no
// newline at the end. An unknown vendor, a vendor_id line without a value or a description without
// that line gives "", which the install steps take to mean that no boot entry is needed.
TEST(TemperatureModule, FollowsTheProcessorVendor) {
    struct Case {
        const char* cpuinfo;
        const char* module;
    } cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t: 142\n", "coretemp"},
        {"processor\t: 0\nvendor_id\t: AuthenticAMD\r\n", "k10temp"},
        {"vendor_id : HygonGenuine", "k10temp"},
        {"vendor_id\t: CentaurHauls\n", ""},
        {"vendor_id\n", ""},
        {"processor\t: 0\nCPU implementer\t: 0x41\n", ""},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(temperatureModule(c.cpuinfo), c.module) << c.cpuinfo;
}

// ---- The Linux side of "loaded" ----

TEST(HwmonKernelValues, TheTemperatureValueExistsWhileACpuDriverPublishes) {
    struct Case {
        std::vector<std::string> names;
        bool exists;
    } cases[] = {
        {{"coretemp\n"}, true},
        {{"acpitz\n", "k10temp\n"}, true},
        {{"acpitz\n", "nvme\n"}, false},
        {{"coretemp-extra\n"}, false},
        {{}, false},
    };
    for (auto& c : cases) {
        TempRoot root;
        for (size_t i = 0; i < c.names.size(); ++i)
            root.write("sys/class/hwmon/hwmon" + std::to_string(i) + "/name", c.names[i]);
        // Joining with "" gives the temporary folder with a trailing slash, which stands in for
        // "/" as the place where sys/class/hwmon is found.
        linux_side::HwmonKernelValues kernel(root / "");
        EXPECT_EQ(kernel.exists("kern.cpu_temperature"), c.exists);
        // Any other value name is reported as absent, even in the rows where a processor driver is
        // publishing.
        EXPECT_FALSE(kernel.exists("kern.other"));
    }
}

}  // namespace
}  // namespace olvarin
