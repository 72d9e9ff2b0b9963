/*
 * Runs the desktop side of the platform layer against folders made for each test: finding and
 * launching applications, matching processes to them, choosing icons and sounds, and converting
 * images. The DesktopData helpers write entries, programs, images and a process tree below a
 * temporary home, and the objects under test are then pointed at those folders. Launched programs
 * run apart from the test, so a test waits with runUntil for a file the program leaves behind. The
 * recorded events show what was attempted.
 */
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "platform/linux/canberra_sounds.h"
#include "platform/linux/desktop_entries.h"
#include "platform/linux/desktop_workspace.h"
#include "platform/linux/icon_theme.h"
#include "platform/linux/pixbuf_images.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace vardle::linux_source {
namespace {

using vardle::testing::RecordedEvents;
using vardle::testing::runUntil;
using vardle::testing::TempHome;

// A data folder made in the test's own home: desktop entries, an icon theme, a sound theme
// and a /proc tree of processes.
class DesktopData : public ::testing::Test {
  protected:
    // Declared first because data and proc are built from it, and members are initialised in the
    // order they are declared.
    TempHome home;
    PosixFiles files{""};
    RecordedEvents events;
    std::string data = home / "share";
    std::string proc = home / "proc";

    void SetUp() override {
        for (auto dir : {"share", "share/applications", "share/applications/vendor", "share/icons",
                         "share/pixmaps", "share/sounds", "proc", "bin"})
            ASSERT_TRUE(files.createDirectory(home / dir));
    }
    void write(const std::string& rel, const std::string& text) {
        createDirectoryWithParents(files, deleteLastPathComponent(home / rel));
        ASSERT_TRUE(files.write(home / rel, text, false));
    }
    std::string program(const std::string& name, const std::string& body = "exit 0") {
        std::string path = home / ("bin/" + name);
        EXPECT_TRUE(files.write(path, "#!/bin/sh\n" + body + "\n", false));
        EXPECT_EQ(chmod(path.c_str(), 0755), 0);
        return path;
    }
    void entry(const std::string& id, const std::string& name, const std::string& exec,
               const std::string& extra = "") {
        // The extra text lands in the same group after Exec, so each of its lines has to end with
        // a newline.
        write("share/applications/" + id,
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra);
    }
    void png(const std::string& rel, int size) {
        createDirectoryWithParents(files, deleteLastPathComponent(home / rel));
        GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
        gdk_pixbuf_fill(p, 0x3366ccff);
        ASSERT_TRUE(gdk_pixbuf_save(p, (home / rel).c_str(), "png", nullptr, nullptr));
        g_object_unref(p);
    }
    // A process of the described /proc tree.
    void process(int pid, const std::string& exe, const std::vector<std::string>& argv,
                 const std::string& cgroup = "0::/user.slice/session-2.scope\n",
                 const std::string& environ = "") {
        std::string base = "proc/" + std::to_string(pid);
        std::string cmdline;
        // As in /proc, a zero byte ends each argument, the last one included.
        for (auto& a : argv) cmdline += a + '\0';
        write(base + "/cmdline", cmdline);
        write(base + "/cgroup", cgroup);
        write(base + "/environ", environ);
        // A link can't be made twice, so a test describes each pid once. The program it points to
        // need not exist.
        ASSERT_EQ(symlink(exe.c_str(), (home / (base + "/exe")).c_str()), 0);
    }
};

TEST_F(DesktopData, ApplicationsAreFoundByNameIdOrNameIgnoringCase) {
    entry("org.example.Editor.desktop", "Text Editor", program("editor") + " %F",
          "Name[de]=Texteditor\n");
    // An entry in a subfolder gets the folder's name into its id: vendor/terminal.desktop is found
    // as vendor-terminal.desktop.
    entry("vendor/terminal.desktop", "Terminal", program("terminal"));
    // The program is never made, so the entry is there but has nothing to run, and its name must
    // not be found.
    entry("org.example.Gone.desktop", "Gone", home / "bin/gone");
    DesktopEntries entries({data});
    struct Case {
        const char* name;
        const char* id;
    } cases[] = {{"Text Editor", "org.example.Editor.desktop"},
                 {"text editor", "org.example.Editor.desktop"},
                 {"org.example.Editor", "org.example.Editor.desktop"},
                 {"org.example.Editor.desktop", "org.example.Editor.desktop"},
                 {"Terminal", "vendor-terminal.desktop"},
                 {"vendor-terminal", "vendor-terminal.desktop"}};
    for (auto& c : cases) {
        auto* e = entries.byName(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->id, c.id);
    }
    // The last two names are not valid UTF-8: byte E2 starts a sequence that isn't finished, and
    // byte FF can't occur at all.
    for (const char* missing :
         {"", "Editor", "../applications/vendor/terminal", ".", "Gone", "\xE2", "Text\xFF Editor"})
        EXPECT_EQ(entries.byName(missing), nullptr) << missing;
    EXPECT_EQ(entries.byId("../share/applications/vendor-terminal"), nullptr);
}

TEST_F(DesktopData, AnEarlierFolderHidesTheSameEntryInALaterOne) {
    std::string later = home / "later";
    std::string tool = program("tool");
    write("later/applications/org.example.Tool.desktop",
          "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + tool + "\n");
    // The earlier folder's copy is hidden, and it has to take the later, usable copy down with it
    // rather than be skipped.
    entry("org.example.Tool.desktop", "Tool", tool, "Hidden=true\n");
    DesktopEntries entries({data, later});
    EXPECT_EQ(entries.byName("Tool"), nullptr);
    // Shows that the later copy is good by itself, so the null above comes from the hiding.
    DesktopEntries laterOnly({later});
    EXPECT_NE(laterOnly.byName("Tool"), nullptr);
}

TEST_F(DesktopData, NewEntriesAreSeenWithoutARestart) {
    DesktopEntries entries({data});
    // This lookup comes before the file is written, so a list of entries kept from it without a
    // new look at the folder would fail the second one.
    EXPECT_EQ(entries.byName("Late"), nullptr);
    entry("org.example.Late.desktop", "Late", program("late"));
    EXPECT_NE(entries.byName("Late"), nullptr);
}

TEST_F(DesktopData, LaunchRunsTheProgramWithoutAShell) {
    std::string marker = home / "ran";
    // The program writes its first argument and nothing else, without a newline, so the file's
    // length tells when it is complete.
    std::string tool = program("tool", "printf '%s' \"$1\" > '" + marker + "'");
    // The argument reaches the program as it is: no shell reads the semicolon.
    entry("org.example.Tool.desktop", "Tool", tool + " \"a;touch " + home / "pwned" + "\"");
    DesktopEntries entries({data});
    IconTheme icons({data}, "hicolor");
    DesktopWorkspace workspace(events, entries, icons);
    EXPECT_TRUE(workspace.launchApplication("Tool"));
    // The redirection makes the file before printf writes into it: wait for its text.
    std::string expected = "a;touch " + home / "pwned";
    EXPECT_TRUE(
        runUntil([&] { return files.read(marker).value_or("").size() >= expected.size(); }));
    EXPECT_EQ(files.read(marker).value_or(""), expected);
    EXPECT_FALSE(files.exists(home / "pwned"));
    EXPECT_FALSE(workspace.launchApplication("Nowhere"));
    ASSERT_EQ(events.seen.size(), 2u);
    // A launch that finds no application is still recorded, as the second event, with launched
    // false.
    EXPECT_EQ(events.seen[1], R"(launch {"name":"Nowhere","launched":false})");
}

TEST_F(DesktopData, OpensAFileWithANamedApplicationOnlyWhenItTakesSuchFiles) {
    std::string marker = home / "opened";
    std::string viewer = program("viewer", "printf '%s' \"$1\" > '" + marker + "'");
    entry("org.example.Viewer.desktop", "Viewer", viewer + " %f", "MimeType=text/plain;\n");
    // Same program and %f, but no MimeType: this entry states no kind of file it takes.
    entry("org.example.Console.desktop", "Console", viewer + " %f");
    write("file.log", "line\n");
    DesktopEntries entries({data});
    IconTheme icons({data}, "hicolor");
    DesktopWorkspace workspace(events, entries, icons);
    EXPECT_FALSE(workspace.openFileWithApplication(home / "file.log", "Console"));
    EXPECT_FALSE(workspace.openFileWithApplication(home / "missing.log", "Viewer"));
    EXPECT_TRUE(workspace.openFileWithApplication(home / "file.log", "Viewer"));
    EXPECT_TRUE(runUntil([&] { return files.exists(marker); }));
    EXPECT_EQ(files.read(marker).value_or(""), home / "file.log");
}

TEST_F(DesktopData, ProcessesAreMatchedByWhatNamesTheirApplication) {
    std::string editor = program("editor");
    std::string python = program("python3");
    std::string shared = program("shared");
    entry("org.example.Editor.desktop", "Editor", editor + " %F");
    // The fixed argument /opt/script.py is what tells this entry from other uses of the
    // interpreter: process 11 has it, process 12 doesn't.
    entry("org.example.Script.desktop", "Script", python + " /opt/script.py %U");
    // One and Two have no fixed argument, so process 13 fits both and names neither; process 20
    // has --three, which leads to Three.
    entry("org.example.One.desktop", "One", shared);
    entry("org.example.Two.desktop", "Two", shared + " %U");
    entry("org.example.Three.desktop", "Three", shared + " --three");
    entry("org.example.Calc.desktop", "Calculator", program("calc"));
    entry("org.example.Sandboxed.desktop", "Sandboxed",
          program("flatpak") + " run org.example.Sandboxed");
    std::string launched = data + "/applications/org.example.Calc.desktop";

    process(10, editor, {editor, "notes.txt"});
    process(11, python, {python, "/opt/script.py"});
    process(12, python, {python, "other.py"});
    process(13, shared, {shared});
    // The program and its argument fit no entry, so the answer has to come from the control group:
    // the id stands between app-desktop- and the number 4242.
    process(14, python, {python, "x.py"},
            "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
            "app-desktop-org.example.Calc-4242.scope\n");
    // The service form has no desktop part here and ends the id at the @.
    process(15, python, {python}, "0::/app.slice/app-org.example.Calc@ab12.service\n");
    // The lengths are given because a literal would end at its first zero byte: 4 for A=1 with its
    // zero plus 26 for the variable's name and equals sign make 30.
    process(16, python, {python}, "0::/x\n",
            std::string("A=1\0GIO_LAUNCHED_DESKTOP_FILE=", 30) + launched +
                std::string("\0GIO_LAUNCHED_DESKTOP_FILE_PID=16\0", 34));
    // Children inherit the environment, so the variable counts only for the process whose pid
    // stands beside it: 16 here, while this one is 17.
    process(17, python, {python}, "0::/x\n",
            std::string("GIO_LAUNCHED_DESKTOP_FILE=", 26) + launched +
                std::string("\0GIO_LAUNCHED_DESKTOP_FILE_PID=16\0", 34));
    process(18, python, {python});
    // The sandbox's name is found below the process's own root folder; its program, python3, says
    // nothing of it.
    write("proc/18/root/.flatpak-info", "[Application]\nname=org.example.Sandboxed\n");
    process(19, python, {python}, "0::/app.slice/app-desktop-org.example.Missing-1.scope\n");
    process(20, shared, {shared, "--three", "file"});

    DesktopEntries entries({data}, proc);
    struct Case {
        int pid;
        const char* identifier;
        const char* why;
    } cases[] = {{10, "org.example.Editor", "its program"},
                 {11, "org.example.Script", "the interpreter with the entry's script"},
                 {12, "", "the interpreter with another script"},
                 {13, "", "a program two entries run"},
                 {14, "org.example.Calc", "the desktop's scope"},
                 {15, "org.example.Calc", "the desktop's service"},
                 {16, "org.example.Calc", "launched by GIO"},
                 {17, "", "a child of what GIO launched"},
                 {18, "org.example.Sandboxed", "the sandbox's info"},
                 {19, "", "a scope of an entry that isn't installed"},
                 {20, "org.example.Three", "the entry with the process's fixed arguments"}};
    for (auto& c : cases) {
        auto b = entries.processBundle(c.pid);
        // A process that belongs to no application still gives a bundle, with an empty identifier
        // and application false.
        ASSERT_TRUE(b) << c.why;
        EXPECT_EQ(b->identifier, c.identifier) << c.why;
        EXPECT_EQ(b->application, c.identifier[0] != 0) << c.why;
        if (c.identifier[0]) {
            EXPECT_EQ(b->path, data + "/applications/" + c.identifier + ".desktop") << c.why;
        }
    }
    // 99 has no folder in the tree, and 0 and -1 are no ordinary process ids: none of them gives a
    // bundle.
    EXPECT_FALSE(entries.processBundle(99));
    EXPECT_FALSE(entries.processBundle(0));
    EXPECT_FALSE(entries.processBundle(-1));
}

TEST_F(DesktopData, IconsComeFromTheThemeAtTheNearestSize) {
    write("share/icons/Plain/index.theme",
          "[Icon Theme]\nName=Plain\nInherits=hicolor\nDirectories=32x32/apps,128x128/apps\n"
          "[32x32/apps]\nSize=32\nType=Fixed\n[128x128/apps]\nSize=128\nType=Fixed\n");
    // With no Type, 48x48 is a Threshold folder. The other folder has its own group too, so it is
    // the ".." in its path that makes parseThemeIndex drop it.
    write("share/icons/hicolor/index.theme",
          "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,../../escape\n"
          "[48x48/apps]\nSize=48\n[../../escape]\nSize=48\n");
    png("share/icons/Plain/32x32/apps/editor.png", 32);
    png("share/icons/Plain/128x128/apps/editor.png", 128);
    png("share/icons/hicolor/48x48/apps/calc.png", 48);
    png("share/pixmaps/old.png", 16);
    png("escape/secret.png", 16);
    IconTheme theme({data}, "Plain");
    EXPECT_EQ(theme.lookup("editor", 32), data + "/icons/Plain/32x32/apps/editor.png");
    // Wanted 100 is 68 away from 32 and 28 away from 128, so the larger one is nearest.
    EXPECT_EQ(theme.lookup("editor", 100), data + "/icons/Plain/128x128/apps/editor.png");
    EXPECT_EQ(theme.lookup("calc", 128), data + "/icons/hicolor/48x48/apps/calc.png");
    EXPECT_EQ(theme.lookup("old", 128), data + "/pixmaps/old.png");
    EXPECT_EQ(theme.lookup("secret", 48), std::nullopt);
    // Joined to share/pixmaps this would reach the existing old.png, so the name itself has to be
    // refused.
    EXPECT_EQ(theme.lookup("../pixmaps/old", 48), std::nullopt);
    EXPECT_EQ(theme.lookup("missing", 48), std::nullopt);
}

TEST_F(DesktopData, AnApplicationsIconIsItsEntrysOrTheGenericOne) {
    // One folder covers 8 to 512, so the test doesn't depend on which size in that range the
    // workspace asks for.
    write("share/icons/hicolor/index.theme",
          "[Icon Theme]\nDirectories=scalable/apps\n[scalable/apps]\nSize=128\nType=Scalable\n"
          "MinSize=8\nMaxSize=512\n");
    png("share/icons/hicolor/scalable/apps/org.example.Editor.png", 64);
    png("share/icons/hicolor/scalable/apps/application-x-executable.png", 64);
    entry("org.example.Editor.desktop", "Editor", program("editor"), "Icon=org.example.Editor\n");
    entry("org.example.Plain.desktop", "Plain", program("plain"));
    DesktopEntries entries({data});
    IconTheme icons({data}, "hicolor");
    DesktopWorkspace workspace(events, entries, icons);
    ASSERT_TRUE(workspace.fullPathForApplication("Editor"));
    ASSERT_TRUE(workspace.fullPathForApplication("Plain"));
    auto editor = workspace.iconForFile(*workspace.fullPathForApplication("Editor"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->source, data + "/icons/hicolor/scalable/apps/org.example.Editor.png");
    auto plain = workspace.iconForFile(*workspace.fullPathForApplication("Plain"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->source, data + "/icons/hicolor/scalable/apps/application-x-executable.png");
}

TEST_F(DesktopData, ImagesAreWrittenAsPngAndAsTiffDrawnInto32By32) {
    png("icon.png", 128);
    PixbufImages images(events);
    ASSERT_TRUE(images.writePng({home / "icon.png"}, home / "out.png"));
    ASSERT_TRUE(images.writeScaledTiff({home / "icon.png"}, 32, 32, home / "out.tiff"));
    // Looks at the file's contents, not its extension. The format returned belongs to the library,
    // but the name taken from it is freed here.
    GdkPixbufFormat* format =
        gdk_pixbuf_get_file_info((home / "out.tiff").c_str(), nullptr, nullptr);
    ASSERT_NE(format, nullptr);
    gchar* name = gdk_pixbuf_format_get_name(format);
    EXPECT_STREQ(name, "tiff");
    g_free(name);
    GdkPixbuf* back = gdk_pixbuf_new_from_file((home / "out.tiff").c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(back), 32);
    EXPECT_EQ(gdk_pixbuf_get_height(back), 32);
    g_object_unref(back);

    auto tiff = files.read(home / "out.tiff");
    auto converted = images.pngFromBytes(*tiff);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->substr(1, 3), "PNG");
    EXPECT_EQ(images.pngFromBytes("not an image"), std::nullopt);
    // Forty bytes hold the TIFF's 8-byte header but not the whole image, so knowing the format
    // isn't enough.
    EXPECT_EQ(images.pngFromBytes(tiff->substr(0, 40)), std::nullopt);
}

TEST_F(DesktopData, AnImageThatCantBeReadOrWrittenLeavesNoFile) {
    png("icon.png", 64);
    // A real PNG signature with nothing valid after it, so a look at the first bytes alone would
    // accept it.
    write("garbage.png", "\x89PNG\r\n\x1a\n garbage");
    PixbufImages images(events);
    EXPECT_FALSE(images.writeScaledTiff({home / "garbage.png"}, 32, 32, home / "a.tiff"));
    EXPECT_FALSE(images.writePng({home / "missing.png"}, home / "a.png"));
    EXPECT_FALSE(images.writeScaledTiff({home / "icon.png"}, 32, 32, home / "no/such/a.tiff"));
    EXPECT_FALSE(images.writeScaledTiff({home / "icon.png"}, 0, 32, home / "a.tiff"));
    EXPECT_FALSE(files.exists(home / "a.tiff"));
    EXPECT_FALSE(files.exists(home / "a.png"));
}

// A PNG of a few hundred bytes whose header states width by height: the header is patched
// into a small real image, its check sum made anew, and the file padded to padTo bytes.
std::string pngStating(uint32_t width, uint32_t height, size_t padTo = 0) {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    gdk_pixbuf_fill(p, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(p, &buffer, &size, "png", nullptr, nullptr));
    std::string png(buffer, size);
    g_free(buffer);
    g_object_unref(p);
    // Writes the highest byte first, as PNG stores numbers: 60000 becomes the bytes 00 00 EA 60.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    // 8 bytes of signature, 4 of length and 4 of type come before the width, so it starts at 16
    // and the height at 20.
    put(16, width);
    put(20, height);
    uint32_t crc = 0xFFFFFFFFu;  // over the chunk's type and data, as PNG computes it
    // 4 bytes of type and 13 of data, 12 through 28. Without a matching sum the image could be
    // refused for that and not for its size.
    for (size_t i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    put(29, crc ^ 0xFFFFFFFFu);
    if (png.size() < padTo) png.resize(padTo, '\0');
    return png;
}

TEST_F(DesktopData, AnImageStatingAHugeSizeIsRefusedAtItsHeaderAndUntilItChanges) {
    PixbufImages images(events);
    png("icon.png", 64);
    std::string good = *files.read(home / "icon.png");
    // Sides beyond the limit, or more pixels than an icon has, stop the decode at the header.
    for (auto [w, h] : {std::pair{60000u, 60000u}, {30000u, 16u}, {3000u, 3000u}}) {
        // 30000 by 16 is 480000 pixels, far fewer than the 9 million of 3000 by 3000, so its long
        // side has to be enough to refuse it.
        write("huge.png", pngStating(w, h));
        EXPECT_FALSE(images.writePng({home / "huge.png"}, home / "a.png")) << w << "x" << h;
        EXPECT_FALSE(images.writeScaledTiff({home / "huge.png"}, 32, 32, home / "a.tiff"));
        EXPECT_EQ(images.pngFromBytes(pngStating(w, h)), std::nullopt);
    }
    // The same builder with a true size decodes, so the refusals above come from the stated size
    // and not from the patching.
    EXPECT_TRUE(images.pngFromBytes(pngStating(16, 16)));

    // A refused file is not decoded again while it stays as it was: the same path, size and
    // time of change. Here an image that would decode stands in for it unseen.
    write("huge.png", pngStating(60000, 60000, good.size()));
    // This refusal has to come before the swap: it is what the next attempt is answered from.
    ASSERT_FALSE(images.writePng({home / "huge.png"}, home / "a.png"));
    struct stat before;
    ASSERT_EQ(stat((home / "huge.png").c_str(), &before), 0);
    write("huge.png", good);
    // Writing the good image changed the file's time, so the old one is put back in full,
    // nanoseconds included; the padding above is there to make the lengths equal.
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (home / "huge.png").c_str(), times, 0), 0);
    EXPECT_FALSE(images.writePng({home / "huge.png"}, home / "a.png"));
    // Changed, it is tried again.
    times[1].tv_sec += 5;
    ASSERT_EQ(utimensat(AT_FDCWD, (home / "huge.png").c_str(), times, 0), 0);
    EXPECT_TRUE(images.writePng({home / "huge.png"}, home / "a.png"));
}

TEST_F(DesktopData, SoundsComeFromTheThemeWithTheGeneralNameAsFallback) {
    write("share/sounds/Mine/index.theme",
          "[Sound Theme]\nInherits=freedesktop\nDirectories=stereo,5.1\n"
          "[stereo]\nOutputProfile=stereo\n[5.1]\nOutputProfile=5.1\n");
    write("share/sounds/Mine/stereo/message.oga", "ogg");
    // A file that only the 5.1 folder holds: its name has to stay unfound below.
    write("share/sounds/Mine/5.1/surround.oga", "ogg");
    write("share/sounds/freedesktop/index.theme",
          "[Sound Theme]\nDirectories=stereo\n[stereo]\nOutputProfile=stereo\n");
    write("share/sounds/freedesktop/stereo/bell.oga", "ogg");
    write("share/sounds/freedesktop/stereo/dialog-warning.wav", "wav");
    CanberraSounds sounds({data}, events, "Mine");
    EXPECT_EQ(sounds.soundNamed("message"), data + "/sounds/Mine/stereo/message.oga");
    EXPECT_EQ(sounds.soundNamed("bell"), data + "/sounds/freedesktop/stereo/bell.oga");
    // With no file of the full name, the last part goes: dialog-warning-auth becomes
    // dialog-warning, found in the inherited theme as a wav.
    EXPECT_EQ(sounds.soundNamed("dialog-warning-auth"),
              data + "/sounds/freedesktop/stereo/dialog-warning.wav");
    for (const char* none : {"surround", "missing", "", ".", "..", "../Mine/stereo/message"})
        EXPECT_EQ(sounds.soundNamed(none), std::nullopt) << none;
}

// Without a sound device (as on a build machine) playing answers at once.
TEST_F(DesktopData, PlayingWithoutADeviceAnswersAtOnce) {
    // No index is written for this theme, so the sound has to be found in its stereo folder
    // without one.
    write("share/sounds/freedesktop/stereo/bell.oga", "ogg");
    CanberraSounds sounds({data}, events, "freedesktop");
    auto sound = sounds.soundNamed("bell");
    ASSERT_TRUE(sound);
    // A call that waited for a device would hang here, which the test's time limit catches.
    sounds.play(*sound);
    sounds.beep();
    ASSERT_EQ(events.seen.size(), 2u);
    // Searching backwards from 0 tests the beginning of the text; what follows the word isn't
    // checked.
    EXPECT_EQ(events.seen[0].rfind("sound ", 0), 0u);
    EXPECT_EQ(events.seen[1].rfind("beep ", 0), 0u);
}

TEST(DesktopWorkspaceFolders, StartsTheProgramOfAnApplicationFolder) {
    TempHome home;
    PosixFiles files(home.path());
    std::string app = home / "Olvarin.app";
    ASSERT_TRUE(files.createDirectory(app));
    std::string program = app + "/Olvarin";
    // The program bears the folder's name without .app. $0 is the path it was started by, so its
    // mark is made beside it.
    ASSERT_TRUE(files.write(program, "#!/bin/sh\ntouch \"$0.ran\"\n", false));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);

    RecordedEvents events;
    DesktopEntries entries({});
    IconTheme icons({}, "hicolor");
    DesktopWorkspace workspace(events, entries, icons);
    EXPECT_TRUE(workspace.openFile(app));
    EXPECT_TRUE(runUntil([&] { return files.exists(program + ".ran"); }));
    ASSERT_EQ(events.seen.size(), 1u);

    EXPECT_FALSE(workspace.openFile(home / "Missing.app"));
    ASSERT_TRUE(files.createDirectory(home / "Empty.app"));
    EXPECT_FALSE(workspace.openFile(home / "Empty.app"));
    EXPECT_FALSE(workspace.openFile(home / "no-such-file.txt"));
}

}  // namespace
}  // namespace vardle::linux_source
