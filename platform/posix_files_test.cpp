/*
 * Runs the POSIX file layer against real files, folders, links and a FIFO in a temporary home made
 * afresh for each case, then checks the path helpers on plain strings. The file operations are
 * checked by their results and by what they leave on disk, including after a refusal. The
 * kept-open reader goes through one sequence of changes twice, with and without a shared watch,
 * and must give the same text both times. With the watch, its check has to run before each round
 * of readings.
 */
#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using vardle::testing::TempHome;

// The link is examined without being followed, so it counts as a plain entry and is unlinked
// itself; the folder it points to is never entered.
TEST(PosixFiles, RemovesAFolderTreeWithoutFollowingLinks) {
    TempHome home;
    PosixFiles files(home.path());
    std::string outside = home / "outside";
    ASSERT_TRUE(files.createDirectory(outside));
    ASSERT_TRUE(files.write(outside + "/keep", "x", false));
    std::string tree = home / "tree";
    ASSERT_TRUE(files.createDirectory(tree));
    ASSERT_TRUE(files.createDirectory(tree + "/sub"));
    ASSERT_TRUE(files.write(tree + "/sub/file", "y", false));
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/link").c_str()), 0);
    EXPECT_TRUE(files.removeTree(tree));
    EXPECT_FALSE(files.exists(tree));
    EXPECT_TRUE(files.exists(outside + "/keep"));
    EXPECT_TRUE(files.removeTree(tree));  // already gone is fine
}

// An atomic write fills a temporary file beside the target and renames it over. In a folder that
// does not exist the temporary file can't be created, so the call fails before the target is
// touched.
TEST(PosixFiles, WritesAtomicallyOrLeavesTheOldFile) {
    TempHome home;
    PosixFiles files(home.path());
    std::string path = home / "f";
    ASSERT_TRUE(files.write(path, "old", true));
    ASSERT_TRUE(files.write(path, "new", true));
    EXPECT_EQ(files.read(path), "new");
    EXPECT_FALSE(files.write(home / "missing/f", "x", true));
    EXPECT_FALSE(files.read(home / "missing/f"));
    EXPECT_FALSE(files.read(home.path()));  // a folder is not a file
}

TEST(PosixFiles, ReadsOnlyRegularFilesAndNeverWaitsOnAFifo) {
    TempHome home;
    PosixFiles files(home.path());
    std::string fifo = home / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Read on another thread, so that a blocked open shows up as a failure after ten seconds
    // instead of hanging the test.
    auto reading = std::async(std::launch::async, [&] {
        return !PosixFiles::readLimited(fifo, 4096) && !files.read(fifo);
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a FIFO waits for a writer";
        // A writer that closes at once gives the waiting read its end, so the test ends.
        while (reading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            // Opening a FIFO for writing without blocking fails while no reader has it open, hence
            // the repeated tries.
            int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
        }
    }
    EXPECT_TRUE(reading.get());
    // Devices and folders are not read either; a link to a regular file is.
    for (const char* other : {"/dev/null", "/dev/zero"})
        EXPECT_FALSE(PosixFiles::readLimited(other, 16)) << other;
    EXPECT_FALSE(PosixFiles::readLimited(home.path(), 16));
    ASSERT_TRUE(files.write(home / "plain", "text", false));
    ASSERT_EQ(symlink((home / "plain").c_str(), (home / "link").c_str()), 0);
    EXPECT_EQ(PosixFiles::readLimited(home / "link", 16), "text");
    // With limit 2 the first read asks for min(65536, 2 - 0) = 2 bytes, and the loop ends there.
    EXPECT_EQ(PosixFiles::readLimited(home / "plain", 2), "te");
}

TEST(PosixFiles, CreatesOneLevelOnly) {
    TempHome home;
    PosixFiles files(home.path());
    // Must come before "a" is made: mkdir creates the last component alone, so it fails only while
    // the parent is absent.
    EXPECT_FALSE(files.createDirectory(home / "a/b"));
    EXPECT_TRUE(files.createDirectory(home / "a"));
    EXPECT_TRUE(files.isDirectory(home / "a"));
}

TEST(PosixFiles, AppendsOnlyToAFileThatIsThere) {
    TempHome home;
    PosixFiles files(home.path());
    std::string path = home / "log";
    // Append opens without O_CREAT, so a missing file is refused and not created.
    EXPECT_FALSE(files.append(path, "a"));
    EXPECT_FALSE(files.exists(path));
    ASSERT_TRUE(files.write(path, "a", false));
    EXPECT_TRUE(files.append(path, "b"));
    EXPECT_EQ(files.read(path), "ab");
    EXPECT_FALSE(files.append(home.path(), "x"));
}

TEST(PosixFiles, CreatesExclusivelyWithTheWholeContent) {
    TempHome home;
    PosixFiles files(home.path());
    std::string path = home / "log";
    EXPECT_TRUE(files.createExclusive(path, "header\n"));
    // The hard link into place fails with EEXIST, which is final: the fallback create is not tried
    // and the first content stays.
    EXPECT_FALSE(files.createExclusive(path, "second\n"));
    EXPECT_EQ(files.read(path), "header\n");
    EXPECT_FALSE(files.createExclusive(home / "missing/log", "x"));
    // Nothing is left beside the file.
    int entries = 0;
    // A leftover temporary file would be named "log.tmp" and a number, with no leading dot, so
    // this count would include it.
    if (DIR* dir = opendir(home.path().c_str())) {
        while (dirent* e = readdir(dir)) entries += e->d_name[0] != '.';
        closedir(dir);
    }
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(files.isReadable(path));
    EXPECT_FALSE(files.isReadable(home / "missing"));
    EXPECT_FALSE(files.isReadable(home.path()));
}

// A kept-open file follows its path, looked at by itself at each reading or through a watch
// of several files checked once a round: renamed over, rewritten in place, removed and put
// back, its readings are what the path holds then.
TEST(RereadFile, FollowsItsPathWithOrWithoutAWatch) {
    for (bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "looked at each reading");
        TempHome home;
        PosixFiles files(home.path());
        ReplacementWatch watch;
        ReplacementWatch* w = watched ? &watch : nullptr;
        ASSERT_TRUE(files.write(home / "a", "a1", true));
        ASSERT_TRUE(files.write(home / "b", "b1", true));
        RereadFile a(home / "a", 4096, w), b(home / "b", 4096, w), missing(home / "c", 4096, w);
        // The watch's generation moves only in check(); were it skipped, a watched reader would go
        // on reading the file that was renamed away. Each text is copied, since a view lasts only
        // until that file's next reading.
        auto round = [&] {
            watch.check();
            auto text = [](RereadFile& f) { return std::string(f.read().value_or("-")); };
            return text(a) + " " + text(b) + " " + text(missing);
        };
        EXPECT_EQ(round(), "a1 b1 -");
        // Nothing changed, so this shows that a kept descriptor is read from offset 0 again and
        // not from where the last reading ended.
        EXPECT_EQ(round(), "a1 b1 -");
        ASSERT_TRUE(files.write(home / "a", "a2", true));  // renamed over
        // The rename takes the last link from the old file, and the watch moves from generation 1
        // to 2. Both readers then look at their descriptors: a finds no links left and reopens, b
        // keeps its own and notes generation 2.
        EXPECT_EQ(round(), "a2 b1 -");
        // The same file keeps its link, so no reopening is needed: the next pread sees the new
        // bytes.
        ASSERT_TRUE(files.write(home / "b", "b2", false));  // rewritten in place
        ASSERT_TRUE(files.write(home / "c", "c1", true));   // appears
        EXPECT_EQ(round(), "a2 b2 c1");
        ASSERT_TRUE(files.removeTree(home / "a"));
        EXPECT_EQ(round(), "- b2 c1");
        ASSERT_TRUE(files.write(home / "a", "a3", true));  // back
        ASSERT_EQ(::unlink((home / "c").c_str()), 0);
        EXPECT_EQ(round(), "a3 b2 -");
        // Renamed over again and again between rounds: the last one is read.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(files.write(home / "b", std::to_string(i), true));
        // The first rename already unlinked the file held; reopening by path goes straight to the
        // last one, "2".
        EXPECT_EQ(round(), "a3 2 -");
        // Closing the replaced file ends its watch, which brings further events; they cause
        // another look but must not change the text.
        EXPECT_EQ(round(), "a3 2 -");
    }
}

// Two dots are refused only as the whole name, so "..a" and "a..b" pass. The helpers also absorb
// extra slashes: a join leaves a single one, and a trailing one does not count as a component.
TEST(PathNames, StayInTheirFolder) {
    for (const char* bad : {"", ".", "..", "a/b", "/etc"}) EXPECT_FALSE(isPlainFileName(bad));
    for (const char* good : {"a", "Data Disk", "..a", "a..b"}) EXPECT_TRUE(isPlainFileName(good));
    EXPECT_EQ(joinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(deleteLastPathComponent("/x/vardleCore.bundle/"), "/x");
    EXPECT_EQ(deleteLastPathComponent("/x"), "/");
    EXPECT_EQ(lastPathComponent("/x/y.framework"), "y.framework");
}

}  // namespace
}  // namespace vardle
