/*
 * Runs copyInstalledWidget on real folders: a small package and a home, both in a temporary
 * directory that lives as long as the Folders object. The tests start from the home's possible
 * states (nothing there, an earlier copy, something made by others) and from a missing package,
 * then compare file contents afterwards. What tells the states apart is the mark vardle-widget.txt
 * and the stamp that a copy leaves beside it.
 */
#include "host/widget_copy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vardle {
namespace {

namespace fs = std::filesystem;

struct Folders {
    fs::path dir;
    fs::path package, home;
    Folders() {
        char tmpl[] = "/tmp/vardle-widget-copy-XXXXXX";
        dir = mkdtemp(tmpl);
        package = dir / "share/vardle2.wdgt";
        home = dir / "home/Library/Widgets/vardle2.wdgt";
        put(package / "vardle-widget.txt", "ours\n");
        put(package / "index.html", "page 1");
        put(package / "views/memory.js", "view 1");
    }
    ~Folders() { fs::remove_all(dir); }
    static void put(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        // A file that didn't open leaves the stream failed and gives "(missing)". An empty one
        // gives "", because the failed insertion is recorded on s and not on in.
        return in ? s.str() : "(missing)";
    }
    // A later package: its files and its mark a minute newer.
    void upgradePackage() {
        put(package / "index.html", "page 2");
        put(package / "views/memory.js", "view 2");
        auto mark = package / "vardle-widget.txt";
        // The mark's time alone decides whether the package is newer, and put above doesn't touch
        // the mark. A whole minute keeps the result clear of the file system's time resolution.
        fs::last_write_time(mark, fs::last_write_time(mark) + std::chrono::minutes(1));
    }
    // Gives the complaint written to err. An empty text means that nothing failed, not that
    // something was copied.
    std::string copy() {
        std::ostringstream err;
        copyInstalledWidget(package, home, err);
        return err.str();
    }
};

TEST(WidgetCopy, CopiesThePackagesWidgetIntoAnEmptyHome) {
    Folders f;
    EXPECT_EQ(f.copy(), "");
    EXPECT_EQ(Folders::read(f.home / "index.html"), "page 1");
    EXPECT_EQ(Folders::read(f.home / "views/memory.js"), "view 1");
    EXPECT_EQ(Folders::read(f.home / "vardle-widget.txt"), "ours\n");
    // The copy is built in a sibling folder named with ".new-" and the process id, then renamed; a
    // leftover of it would show up here.
    for (auto& e : fs::directory_iterator(f.home.parent_path()))
        EXPECT_EQ(e.path(), f.home) << "left beside it";
}

TEST(WidgetCopy, UpdatesItsOwnCopyWhenThePackageIsNewerKeepingTheCoresFiles) {
    Folders f;
    f.copy();
    Folders::put(f.home / "extraAppIcon.png", "icon");
    // The stamp equals the mark's time now, so this call changes nothing.
    f.copy();
    EXPECT_EQ(Folders::read(f.home / "index.html"), "page 1");
    // Not newer: what is there stays, even when it differs.
    Folders::put(f.home / "index.html", "edited");
    f.copy();
    EXPECT_EQ(Folders::read(f.home / "index.html"), "edited");
    f.upgradePackage();
    // The update copies over the files there and deletes none, which is why the icon, absent from
    // the package, is still found below.
    EXPECT_EQ(f.copy(), "");
    EXPECT_EQ(Folders::read(f.home / "index.html"), "page 2");
    EXPECT_EQ(Folders::read(f.home / "views/memory.js"), "view 2");
    EXPECT_EQ(Folders::read(f.home / "extraAppIcon.png"), "icon");
}

TEST(WidgetCopy, LeavesAloneWhatItDidNotMake) {
    struct Case {
        const char* what;
        void (*make)(Folders&);
    } cases[] = {
        {"a folder that is not ours",
         [](Folders& f) { Folders::put(f.home / "index.html", "theirs"); }},
        {"our widget installed from the tree",
         [](Folders& f) {
             // The mark is there but no stamp, so reading the stamp fails and the folder counts as
             // someone else's.
             Folders::put(f.home / "vardle-widget.txt", "ours\n");
             Folders::put(f.home / "index.html", "theirs");
         }},
        {"a link in the widget's place",
         [](Folders& f) {
             Folders::put(f.dir / "elsewhere/index.html", "theirs");
             fs::create_directories(f.home.parent_path());
             // The link itself is looked at, not its target; the target's page must still read
             // "theirs".
             fs::create_symlink(f.dir / "elsewhere", f.home);
         }},
    };
    for (auto& c : cases) {
        Folders f;
        c.make(f);
        // A newer package, so that leaving the folder alone can't be put down to equal times.
        f.upgradePackage();
        EXPECT_EQ(f.copy(), "") << c.what;
        EXPECT_EQ(Folders::read(f.home / "index.html"), "theirs") << c.what;
    }
}

TEST(WidgetCopy, WithoutAnInstalledWidgetDoesNothing) {
    Folders f;
    fs::remove_all(f.package);
    EXPECT_EQ(f.copy(), "");
    // The early return comes before any folder is made, so not even the home's Library/Widgets
    // appears.
    EXPECT_FALSE(fs::exists(f.home.parent_path()));
}

}  // namespace
}  // namespace vardle
