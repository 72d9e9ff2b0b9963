/*
 * Runs the desktop services, the log file and their page operations against a described machine
 * and a temporary home directory. The fixture's JSON states which applications, processes, images
 * and sounds exist; tests patch it to bring about failures, then check return values, recorded
 * events and the files left on disk. LogTest adds access to the log on top of the same fixture.
 * Two log tests fork child processes, one to survive a blocking open and one to make writers
 * compete.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "core/vardle_core.h"
#include "desktop/desktop_services.h"
#include "desktop/log_file.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using namespace vardle::testing;

// 2027-01-15 08:00:00 GMT.
constexpr double kNow = 1800000000;

class DesktopTest : public ::testing::Test {
  protected:
    // Declared before the machine, whose initializer takes home.path(); members are built in
    // declaration order.
    TempHome home;
    // The entries differ in the one property a test needs: "Broken" has an unreadable icon and
    // doesn't launch, 303 lacks an identifier, 304 has one with parent steps. Process 0 has an
    // application with an icon, so an argument that reads as 0 can be told from one that finds no
    // process.
    DescribedMachine machine{json(R"({
        "clock": {"now": 1800000000, "utc_offset": 3600},
        "workspace": {
            "installed": {
                "Browser": {"path": "/Applications/Browser.app", "icon": "browser"},
                "Activity Monitor": {"path": "/Applications/Utilities/Activity Monitor.app"},
                "Broken": {"path": "/Applications/Broken.app", "icon": "broken",
                           "launches": false}
            },
            "icons": {"/Applications/Zero.app": "zero"},
            "processes": {
                "301": {"identifier": "org.example.Browser", "path": "/Applications/Browser.app"},
                "302": {"identifier": "com.example.tool", "path": "/usr/local/bin/tool"},
                "303": {"path": "/Applications/Nameless.app"},
                "304": {"identifier": "../../evil", "path": "/Applications/Evil.app"},
                "305": {"identifier": "com.example.helper",
                        "path": "/Applications/Mail.app/Contents/Helper.bundle"},
                "0": {"identifier": "org.example.zero", "path": "/Applications/Zero.app"}
            }
        },
        "images": {"unreadable": ["broken"]},
        "sounds": {"names": ["chime", "bell"]}
    })"),
                             home.path()};
    RecordingPage page;
    PosixFiles files{""};

    void SetUp() override {
        // The page records notifications in place of a real widget layer, so tests can see whether
        // a dismissal was posted.
        machine.platform().widgetLayer = &page;
        // Parents come before children. The widget folder has to exist because
        // pathToApplicationIcon only writes its file and makes no folder.
        ASSERT_TRUE(files.createDirectory(home / "Library"));
        ASSERT_TRUE(files.createDirectory(home / "Library/Widgets"));
        ASSERT_TRUE(files.createDirectory(home / "Library/Widgets/vardle2.wdgt"));
        createDirectoryWithParents(files, home / "Library/Caches/vardle2/Icons");
    }
    const Platform& p() { return machine.platform(); }
    // Spells out the folder that the service derives from cachesDir, so a change of the cache's
    // place shows up as a failure here.
    std::string iconsDir() { return home / "Library/Caches/vardle2/Icons"; }
};

TEST_F(DesktopTest, WallpaperIsAFileAddressWithThreeSlashesOrNoPicture) {
    // No picture has been written yet, so this is the missing-file branch; the write below
    // switches the same call to the other one.
    EXPECT_EQ(desktop::wallpaperPicture(p()), "nopicture");
    ASSERT_TRUE(files.write(home / "Library/Widgets/wallpaper_vardle2.png", "png", false));
    std::string picture = desktop::wallpaperPicture(p());
    EXPECT_EQ(picture, "file://" + home.path() + "/Library/Widgets/wallpaper_vardle2.png");
    EXPECT_EQ(picture.rfind("file:///", 0), 0u);
}

TEST_F(DesktopTest, ApplicationIconIsWrittenIntoTheWidgetFolder) {
    EXPECT_EQ(desktop::pathToApplicationIcon(p(), "Browser"), "extraAppIcon.png");
    EXPECT_TRUE(files.exists(home / "Library/Widgets/vardle2.wdgt/extraAppIcon.png"));
    // The event shows which icon was drawn and in what format, which the file's mere existence
    // would not.
    auto written = eventsNamed(machine, "image-written");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]["format"].asString(), "png");
    EXPECT_EQ(written[0]["icon"].asString(), "browser");
}

TEST_F(DesktopTest, ApplicationIconFallsBackToTheStockButton) {
    // The cases leave the function at different points: an unknown or empty name finds no path,
    // while "Activity Monitor" is found and then turned away by name, before its icon is asked
    // for.
    struct Case {
        const char* name;
        const char* why;
    } cases[] = {{"Nowhere", "not installed"},
                 {"Activity Monitor", "installed but always the stock image"},
                 {"Broken", "icon can't be read"},
                 {"", "empty name"}};
    for (auto& c : cases)
        EXPECT_EQ(desktop::pathToApplicationIcon(p(), c.name), "Images/extraAppButton.png")
            << c.why;
    // The monitor's own icon is never drawn.
    for (auto& e : eventsNamed(machine, "image-written"))
        EXPECT_NE(e["icon"].asString(), "generic-application");
    // A fallback must not leave a file behind either, since all names share this one target.
    EXPECT_FALSE(files.exists(home / "Library/Widgets/vardle2.wdgt/extraAppIcon.png"));
}

TEST_F(DesktopTest, ApplicationIconThatCantBeWrittenIsTheStockButton) {
    machine.patch(json(R"({"images": {"unwritable": true}})"));
    EXPECT_EQ(desktop::pathToApplicationIcon(p(), "Browser"), "Images/extraAppButton.png");
}

TEST_F(DesktopTest, ProcessIconIsDrawnOnceAndThenServedFromTheCache) {
    std::string file = iconsDir() + "/org.example.Browser.tiff";
    EXPECT_EQ(desktop::pathToAppIconForPID(p(), 301), file);
    EXPECT_EQ(desktop::pathToAppIconForPID(p(), 301), file);
    auto written = eventsNamed(machine, "image-written");
    // Two calls but one drawing: the second found the file and returned before asking for the
    // icon.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]["format"].asString(), "tiff");
    EXPECT_EQ(written[0]["width"].asInt(), 32);
    EXPECT_EQ(written[0]["height"].asInt(), 32);

    // The cache is nothing but the file, so deleting it is enough to make the next call draw
    // again, which brings the count to two.
    ASSERT_TRUE(files.removeTree(file));
    EXPECT_EQ(desktop::pathToAppIconForPID(p(), 301), file);
    EXPECT_EQ(eventsNamed(machine, "image-written").size(), 2u);
}

TEST_F(DesktopTest, ProcessWithoutAnApplicationBundleHasNoIcon) {
    // 999 has no bundle and 303 no identifier, so both stop at the first check. 304 is stopped by
    // the file name check. 302 and 305 have usable identifiers and get past it, but are not
    // applications.
    struct Case {
        int32_t pid;
        const char* why;
    } cases[] = {{999, "no such process"},
                 {302, "a command-line tool"},
                 {303, "no bundle identifier"},
                 {304, "an identifier that leaves the icon folder"},
                 {305, "a bundle of another kind inside an application"}};
    for (auto& c : cases) EXPECT_EQ(desktop::pathToAppIconForPID(p(), c.pid), "x") << c.why;
    EXPECT_TRUE(eventsNamed(machine, "image-written").empty());
    // This is where "../../evil.tiff" would land from "Library/Caches/vardle2/Icons": two steps up
    // is "Library/Caches".
    EXPECT_FALSE(files.exists(home / "Library/Caches/evil.tiff"));
}

TEST_F(DesktopTest, ProcessIconThatCantBeWrittenIsRetriedAtTheNextCall) {
    machine.patch(json(R"({"images": {"unwritable": true}})"));
    // The failed write leaves no file that could pass for a cached icon, so the call after the
    // second patch starts over and succeeds.
    EXPECT_EQ(desktop::pathToAppIconForPID(p(), 301), "x");
    machine.patch(json(R"({"images": {"unwritable": false}})"));
    EXPECT_EQ(desktop::pathToAppIconForPID(p(), 301), iconsDir() + "/org.example.Browser.tiff");
}

TEST_F(DesktopTest, LaunchPutsTheWidgetLayerAwayOrBeeps) {
    EXPECT_TRUE(desktop::launchAppWithName(p(), "Browser"));
    EXPECT_EQ(page.notifications, std::vector<std::string>{"com.apple.dashboard.dismiss"});
    EXPECT_TRUE(eventsNamed(machine, "beep").empty());

    // Cleared so that the emptiness check below speaks for the failed launches alone.
    page.notifications.clear();
    for (const char* name : {"Broken", "Nowhere", "../Browser", ""}) {
        EXPECT_FALSE(desktop::launchAppWithName(p(), name)) << name;
    }
    EXPECT_TRUE(page.notifications.empty());
    // One alert for each of the four names; "Broken" is installed but fails at the launch itself,
    // and sounds the alert just the same.
    EXPECT_EQ(eventsNamed(machine, "beep").size(), 4u);
}

TEST_F(DesktopTest, SoundsPlayByNameAndAnUnknownOneBeeps) {
    EXPECT_TRUE(desktop::playSoundNamed(p(), "chime"));
    EXPECT_TRUE(eventsNamed(machine, "beep").empty());
    for (const char* name : {"Nowhere", "../chime", ".", ""})
        EXPECT_FALSE(desktop::playSoundNamed(p(), name)) << name;
    EXPECT_EQ(eventsNamed(machine, "beep").size(), 4u);
    // The single sound event belongs to "chime"; the four refused names added none.
    EXPECT_EQ(eventsNamed(machine, "sound").size(), 1u);
}

TEST_F(DesktopTest, WithoutASoundDeviceASoundFailsWithoutABeep) {
    machine.patch(json(R"({"sounds": {"device": false}})"));
    // The name is known, so the lookup succeeds and only play fails. The alert is tied to the
    // lookup, hence no beep.
    EXPECT_FALSE(desktop::playSoundNamed(p(), "chime"));
    EXPECT_TRUE(eventsNamed(machine, "beep").empty());
}

TEST(LogDate, IsLocalTimeWithItsOffset) {
    // The cases cover rounding and signs. 0.999 of a second is floored away, and 08:00:00 less
    // 5:30 gives 02:30:00. For -1 the day must round down to -1, leaving 86399 seconds, or
    // 23:59:59; plain division would give day 0 and a negative time. A time that isn't finite
    // counts as 0.
    struct Case {
        double time;
        int32_t offset;
        const char* text;
    } cases[] = {{0, 0, "1970-01-01 00:00:00 +0000"},
                 {kNow, 3600, "2027-01-15 09:00:00 +0100"},
                 {kNow + 0.999, -(5 * 3600 + 30 * 60), "2027-01-15 02:30:00 -0530"},
                 {951782400, 0, "2000-02-29 00:00:00 +0000"},
                 {-1, 0, "1969-12-31 23:59:59 +0000"},
                 {std::nan(""), 0, "1970-01-01 00:00:00 +0000"}};
    for (auto& c : cases) EXPECT_EQ(desktop::dateText(c.time, c.offset), c.text) << c.time;
}

TEST(LogEncoding, KeepsLatin1AndRefusesTheRest) {
    // 0xC3 0xA9 joins the low bits of both bytes: (3 << 6) | 0x29 is 0xE9. Likewise 0xC2 0xA0
    // becomes 0xA0, so the result is one byte shorter for each such pair.
    EXPECT_EQ(desktop::latin1("caf\xC3\xA9 \xC2\xA0"), std::string("caf\xE9 \xA0"));
    EXPECT_EQ(desktop::latin1(""), "");
    EXPECT_EQ(desktop::latin1("\xE2\x82\xAC"), std::nullopt);  // the euro sign
    EXPECT_EQ(desktop::latin1("\xC3"), std::nullopt);          // cut short
    EXPECT_EQ(desktop::latin1("\xC3("), std::nullopt);         // not UTF-8
    EXPECT_EQ(desktop::latin1("\xFF"), std::nullopt);
}

class LogTest : public DesktopTest {
  protected:
    std::string log() { return home / "Library/Logs/vardle2.log"; }
    // The placeholder keeps a log that can't be read apart from an empty one in a failed
    // comparison.
    std::string contents() { return files.read(log()).value_or("<none>"); }
};

TEST_F(LogTest, FirstAppendCreatesTheHeaderAndTheEntry) {
    EXPECT_TRUE(desktop::writeToLog(p(), "started", false));
    // Header and entry carry the same time because the date text is made once per call. The
    // described offset of 3600 turns 08:00 GMT into 09:00 +0100.
    EXPECT_EQ(contents(),
              "Log file created on 2027-01-15 09:00:00 +0100\n"
              "2027-01-15 09:00:00 +0100 > started\n");
}

TEST_F(LogTest, AppendsInCallOrderEachLineEnded) {
    ASSERT_TRUE(desktop::writeToLog(p(), "a", false));
    // 61 seconds change both the minute and the second, 09:00:00 to 09:01:01, so a reused time
    // stamp would be noticed.
    machine.advance(61);
    ASSERT_TRUE(desktop::writeToLog(p(), "b", false));
    ASSERT_TRUE(desktop::writeToLog(p(), "", false));
    // A line break inside the text is written as it is, so the second half stands on a line
    // without a date.
    ASSERT_TRUE(desktop::writeToLog(p(), "two\nlines", false));
    EXPECT_EQ(contents(),
              "Log file created on 2027-01-15 09:00:00 +0100\n"
              "2027-01-15 09:00:00 +0100 > a\n"
              "2027-01-15 09:01:01 +0100 > b\n"
              "2027-01-15 09:01:01 +0100 > \n"
              "2027-01-15 09:01:01 +0100 > two\nlines\n");
}

TEST_F(LogTest, WritesLatin1AndNothingForTextItCantHold) {
    ASSERT_TRUE(desktop::writeToLog(p(), "caf\xC3\xA9", false));
    std::string before = contents();
    EXPECT_NE(before.find("> caf\xE9\n"), std::string::npos);
    // The whole entry is converted before any file is touched, so one character outside Latin-1
    // drops the entire entry, not just that character.
    EXPECT_FALSE(desktop::writeToLog(p(), "price \xE2\x82\xAC", false));
    EXPECT_FALSE(desktop::writeToLog(p(), "bad \xFF bytes", false));
    EXPECT_EQ(contents(), before);
    // Also not the header of a file that isn't there yet.
    ASSERT_TRUE(files.removeTree(log()));
    EXPECT_FALSE(desktop::writeToLog(p(), "\xE2\x82\xAC", false));
    EXPECT_FALSE(files.exists(log()));
}

TEST_F(LogTest, AnUnreadableLogIsLeftAlone) {
    createDirectoryWithParents(files, log());  // a folder stands where the log belongs
    EXPECT_FALSE(desktop::writeToLog(p(), "a", false));
    EXPECT_TRUE(files.isDirectory(log()));
}

TEST_F(LogTest, AFifoAtTheLogsPlaceIsRefusedWithoutWaiting) {
    createDirectoryWithParents(files, deleteLastPathComponent(log()));
    // Opening a FIFO for writing normally waits until somebody reads, so a careless open would
    // hang here. The loop covers both states, without a reader and with one.
    ASSERT_EQ(mkfifo(log().c_str(), 0600), 0);
    for (bool reader : {false, true}) {
        // With O_NONBLOCK the read end opens at once although there is no writer yet.
        int readEnd = reader ? open(log().c_str(), O_RDONLY | O_NONBLOCK) : -1;
        // In a child of its own, so that a writer that waits ends the test instead of hanging.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // If the call blocks, the alarm's signal kills the child; WIFEXITED is then false and
            // the parent reports a failure.
            alarm(60);
            // The exit code is 0 when the write was refused, the wanted outcome. _exit leaves
            // without running the destructors and exit handlers copied from the parent.
            _exit(desktop::writeToLog(p(), "a", false) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << reader << " " << status;
        if (reader) {
            char byte;
            // 0 means no writer is left and -1 that nothing could be read; 1 would mean a byte got
            // through.
            EXPECT_LE(read(readEnd, &byte, 1), 0) << "nothing was written into it";
            close(readEnd);
        }
    }
}

TEST_F(LogTest, ALinkAtTheLogsPlaceIsFollowedAndItsTargetMade) {
    createDirectoryWithParents(files, deleteLastPathComponent(log()));
    createDirectoryWithParents(files, home / "elsewhere");
    // A relative link is resolved from the link's own folder, so two steps up from "Library/Logs"
    // is the home directory. The target doesn't exist yet, and the first write has to make it,
    // header included.
    ASSERT_EQ(symlink("../../elsewhere/kept.log", log().c_str()), 0);
    ASSERT_TRUE(desktop::writeToLog(p(), "a", false));
    ASSERT_TRUE(desktop::writeToLog(p(), "b", false));
    EXPECT_EQ(files.read(home / "elsewhere/kept.log").value_or("<none>"),
              "Log file created on 2027-01-15 09:00:00 +0100\n"
              "2027-01-15 09:00:00 +0100 > a\n"
              "2027-01-15 09:00:00 +0100 > b\n");
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. This shows the link was kept and
    // not replaced by a regular file.
    ASSERT_EQ(lstat(log().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(LogTest, AMissingLogFolderIsMadeButAnUnwritableOneFails) {
    // A plain file takes the folder's name. The folder check sees that something exists and makes
    // no directory, so creating the log beneath it fails.
    ASSERT_TRUE(files.write(home / "Library/Logs", "a file, not a folder", false));
    EXPECT_FALSE(desktop::writeToLog(p(), "a", false));
    ASSERT_TRUE(files.removeTree(home / "Library/Logs"));
    EXPECT_TRUE(desktop::writeToLog(p(), "a", false));
}

TEST_F(LogTest, OpeningAMissingLogBeepsAndKeepsTheWidgetLayer) {
    // The existence check comes before the dismissal, so the widget layer stays, no open is
    // attempted and no log is created.
    EXPECT_FALSE(desktop::writeToLog(p(), "ignored", true));
    EXPECT_EQ(eventsNamed(machine, "beep").size(), 1u);
    EXPECT_TRUE(page.notifications.empty());
    EXPECT_TRUE(eventsNamed(machine, "open").empty());
    EXPECT_FALSE(files.exists(log()));
}

TEST_F(LogTest, OpeningTriesTheViewerThenTheDefaultApplicationAndNeverWrites) {
    ASSERT_TRUE(desktop::writeToLog(p(), "a", false));
    std::string before = contents();

    // No viewer and no default application: false, after the widget layer went away.
    EXPECT_FALSE(desktop::writeToLog(p(), "ignored", true));
    EXPECT_EQ(page.notifications, std::vector<std::string>{"com.apple.dashboard.dismiss"});
    auto opened = eventsNamed(machine, "open");
    // Two attempts in a fixed order: first "Console" by name, then an open without an application,
    // which leaves the choice to the system.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0]["application"].asString(), "Console");
    EXPECT_FALSE(opened[1].has("application"));

    // Listing the log's path here lets the open without a named application succeed, while
    // "Console" is still not installed.
    machine.patch(json(R"({"workspace": {"applications": [")" + log() + R"("]}})"));
    EXPECT_TRUE(desktop::writeToLog(p(), "ignored", true));

    machine.clearEvents();
    machine.patch(json(R"({"workspace": {"installed": {"Console": {"path": "/c.app",
                                                                  "opens_files": true}}}})"));
    EXPECT_TRUE(desktop::writeToLog(p(), "ignored", true));
    // Once the viewer takes the file, the second attempt must not happen, or the log would open
    // twice.
    EXPECT_EQ(eventsNamed(machine, "open").size(), 1u);
    EXPECT_EQ(contents(), before);
}

// Many writers at the same moment: every line kept, one header.
TEST_F(LogTest, ConcurrentWritersLoseNothingAndLeaveOneHeader) {
    constexpr int kWriters = 8, kLines = 1000;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each child builds its own machine from the same description and home, so the writers
            // share nothing but the log file itself.
            DescribedMachine own(machine.description(), home.path());
            bool ok = true;
            // The call stands to the left of && so that it runs even after an earlier failure; the
            // other way round, the first failure would skip the remaining writes.
            for (int i = 0; i < kLines; ++i)
                ok = desktop::writeToLog(
                         own.platform(),
                         "writer " + std::to_string(w) + " line " + std::to_string(i), false) &&
                     ok;
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    // Every child is waited for before the log is read, so the counts below see the finished file.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string text = contents();
    int headers = 0, entries = 0;
    size_t start = 0;
    // next[w] is the line number expected from writer w. Lines of different writers may mix
    // freely, but each writer's own must run 0, 1, 2 and so on.
    std::vector<int> next(kWriters, 0);
    bool ordered = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without its line break would be an entry cut short.
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(start, end - start);
        if (line.rfind("Log file created on ", 0) == 0) {
            ++headers;
        } else {
            ++entries;
            int w = 0, i = 0;
            // The date holds no "> ", so the first one found is the separator. Both numbers must
            // parse, which fails for an entry torn by another writer.
            ASSERT_EQ(std::sscanf(line.c_str() + line.find("> "), "> writer %d line %d", &w, &i), 2)
                << line;
            ordered = ordered && w >= 0 && w < kWriters && next[w] == i;
            if (w >= 0 && w < kWriters) next[w] = i + 1;
        }
        start = end + 1;
    }
    EXPECT_EQ(headers, 1);
    // One header isn't enough, it must also be the first line: no entry may slip in ahead of it.
    EXPECT_EQ(text.rfind("Log file created on ", 0), 0u);
    // 8 writers with 1000 lines each make 8000 entries. Together with the order check this rules
    // out lost and doubled lines.
    EXPECT_EQ(entries, kWriters * kLines);
    EXPECT_TRUE(ordered) << "each writer's lines in its own order";
}

// The page may call with anything: the operations answer their failure values.
TEST_F(DesktopTest, OperationsTakeAnyScriptValues) {
    auto core = std::make_unique<vardleCore>(p());
    auto call = [&](std::string_view name, ScriptValue::Array args) {
        // The out parameter tells whether the name was found, so a misspelt operation can't pass
        // as a failure value.
        bool known = false;
        ScriptValue r = core->invoke(name, args, known);
        EXPECT_TRUE(known) << name;
        return r;
    };
    double nan = std::numeric_limits<double>::quiet_NaN();
    std::string longText(100000, 'a');
    // The lists are too short, too long or of the wrong kind, with numbers far outside int32_t, a
    // very long text and bytes that aren't UTF-8.
    std::vector<ScriptValue::Array> odd = {
        {},
        {ScriptValue()},
        {ScriptValue(nan)},
        {ScriptValue(1e300)},
        {ScriptValue(-1e300)},
        {ScriptValue(ScriptValue::Array{ScriptValue(301)})},
        {ScriptValue(true), ScriptValue("extra"), ScriptValue(3)},
        {ScriptValue(longText)},
        {ScriptValue(std::string("\xFF\xFE/..", 5))},
    };
    for (auto& args : odd) {
        EXPECT_EQ(call("pathToApplicationIcon_", args), ScriptValue("Images/extraAppButton.png"));
        EXPECT_EQ(call("launchAppWithName_", args), ScriptValue(false));
        EXPECT_EQ(call("playSoundNamed_", args), ScriptValue(false));
        // This operation takes no parameters, so whatever is passed must leave it unaffected.
        EXPECT_TRUE(call("wallpaperPicture", args).isString());
        ScriptValue icon = call("pathToAppIconForPID_", args);
        // Arrays read as numbers by their text, as script engines do: [301] is 301.
        EXPECT_TRUE(icon == ScriptValue("x") ||
                    icon == ScriptValue(iconsDir() + "/org.example.zero.tiff") ||
                    icon == ScriptValue(iconsDir() + "/org.example.Browser.tiff"));
        // Only the kind is checked, because the flag's value decides between appending and
        // opening, and these lists lead to both.
        EXPECT_TRUE(call("writeToLog_openLogFile_", args).isBool());
    }
    // A text that is no number reads as process 0; a numeric text as its number.
    EXPECT_EQ(call("pathToAppIconForPID_", {ScriptValue("abc")}),
              ScriptValue(iconsDir() + "/org.example.zero.tiff"));
    EXPECT_EQ(call("pathToAppIconForPID_", {ScriptValue("301")}),
              ScriptValue(iconsDir() + "/org.example.Browser.tiff"));
    // Only the low 32 bits count: 4294967597 - 4294967296 = 301.
    EXPECT_EQ(call("pathToAppIconForPID_", {ScriptValue(4294967597.0)}),  // 2^32 + 301
              ScriptValue(iconsDir() + "/org.example.Browser.tiff"));
    // The answer is false with or without a log: a missing one sounds the alert, and this machine
    // describes neither the viewer nor a default application for it.
    EXPECT_EQ(call("writeToLog_openLogFile_", {ScriptValue("x"), ScriptValue("yes")}),
              ScriptValue(false));  // a set flag opens: there is nothing to open yet
}

}  // namespace
}  // namespace vardle
