/*
 * Checks which request paths get a file's bytes and which get 404, against a real folder tree
 * built under /tmp for each test and removed after it. The fixture puts a widget folder and a home
 * side by side in one temporary base, with files reading "private" next to them, so that an escape
 * from either folder has something to find. One test sends paths through serveFile on the widget
 * folder. The other fills the home itself, then swaps its folders for links step by step, so the
 * order of its lines matters.
 */
#include "host/served_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/posix_files.h"

namespace vardle {
namespace {

namespace fs = std::filesystem;

class ServedFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the template is a writable array, not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vardle-served-XXXXXX";
        base = mkdtemp(tmpl);
        root = base / "widget";
        home = base / "home";
        fs::create_directories(root / "Images");
        fs::create_directories(root / "Empty");
        std::ofstream(root / "index.html") << "<head></head>page";
        std::ofstream(root / "Images" / "1.png") << "image";
        std::ofstream(base / "outside.txt") << "private";
        std::ofstream(base / "outside.png") << "private";
        fs::create_symlink(base / "outside.txt", root / "out.txt");
        fs::create_symlink(root / "Images" / "1.png", root / "in.png");
        fs::create_symlink(base, root / "linkdir");
        // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test
        // instead of failing it.
        mkfifo((root / "fifo.txt").c_str(), 0600);
    }
    void TearDown() override { fs::remove_all(base); }
    HttpResponse widget(std::string_view path) {
        return serveFile(root.string(), std::string(path), nullptr);
    }
    HttpResponse homeFile(const std::string& path) {
        PosixFiles files(home.string());
        return serveHomeFile(files, path, nullptr);
    }
    fs::path base, root, home;
};

TEST_F(ServedFolder, ServesRegularFilesInsideAndNothingElse) {
    EXPECT_EQ(widget("/Images/1.png").body, "image");
    // A doubled slash is passed over, while the "." step in "/./index.html" below is refused.
    EXPECT_EQ(widget("/Images//1.png").body, "image");
    auto index = widget("/");
    EXPECT_EQ(index.status, 200);
    EXPECT_NE(index.body.find("bridge.js"), std::string::npos) << "the bridge goes into a page";
    // Dot segments, links (out of the folder or within it), a folder without an index, a
    // FIFO (answered at once, never waited on), a NUL, a relative path.
    using namespace std::string_view_literals;
    // The last path needs the sv suffix: it keeps all 13 characters, NUL included. Built from a
    // plain char pointer the view would end after 11, at "/index.html", which exists and would be
    // served.
    const std::string_view paths[] = {"/../outside.txt"sv,
                                      "/Images/../../outside.txt",
                                      "/./index.html",
                                      "/out.txt",
                                      "/in.png",
                                      "/linkdir/outside.txt",
                                      "/Empty",
                                      "/fifo.txt",
                                      "/missing",
                                      "",
                                      "index.html",
                                      "/index.html\0x"sv};
    for (std::string_view p : paths) {
        auto answer = widget(p);
        EXPECT_EQ(answer.status, 404) << p;
        EXPECT_EQ(answer.body.find("private"), std::string::npos) << p;
    }
}

TEST_F(ServedFolder, HomeFilesComeOnlyFromTheirFoldersWithoutLinksOnTheWay) {
    // The folders behind the two addresses: "/cache/X" is read from Library/Caches/vardle2/X, and
    // "/wallpaper.png" from Library/Widgets/wallpaper_vardle2.png.
    fs::create_directories(home / "Library/Caches/vardle2/Icons");
    fs::create_directories(home / "Library/Widgets");
    std::ofstream(home / "Library/Caches/vardle2/Icons/a.png") << "icon";
    std::ofstream(home / "Library/Widgets/wallpaper_vardle2.png") << "wallpaper";
    EXPECT_EQ(homeFile("/cache/Icons/a.png").body, "icon");
    EXPECT_EQ(homeFile("/wallpaper.png").body, "wallpaper");
    EXPECT_EQ(homeFile("/other").status, 404);
    EXPECT_EQ(homeFile("/cache/../../../outside.txt").status, 404);

    // A link in the cache folder, and a cache folder that is itself a link out of the home.
    fs::create_symlink(base / "outside.png", home / "Library/Caches/vardle2/Icons/b.png");
    EXPECT_EQ(homeFile("/cache/Icons/b.png").status, 404);
    fs::remove_all(home / "Library/Caches/vardle2");
    // With this link followed, "/cache/outside.png" would reach base/outside.png, which exists, so
    // the 404 comes from refusing the link and not from a missing file.
    fs::create_symlink(base, home / "Library/Caches/vardle2");
    EXPECT_EQ(homeFile("/cache/outside.png").status, 404);
    fs::remove_all(home / "Library/Widgets");
    fs::create_directories(base / "pictures");
    std::ofstream(base / "pictures/wallpaper_vardle2.png") << "private";
    // The picture behind this link has the right name, so again just the link stands in the way.
    fs::create_symlink(base / "pictures", home / "Library/Widgets");
    EXPECT_EQ(homeFile("/wallpaper.png").status, 404);
}

}  // namespace
}  // namespace vardle
