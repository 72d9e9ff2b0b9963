/*
 * Runs PosixFiles against the real file system, with a temporary home for each of its tests, and
 * checks the path-name helpers on plain strings. The file tests look at what is left on disk as
 * well as at the returned values, since a failed call must not leave damage or stray files behind.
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

// The tree holds a link to a folder outside it. The file "keep" survives only if removal unlinks
// the link itself instead of descending through it.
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

// The second write replaces an existing file by renaming over it. In the missing folder the
// temporary file can't be created, so the write fails before any rename.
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
    // Read on another thread, so that a read that blocks becomes a reported failure and not a hung
    // test. Both ways of reading are tried, as read() goes through readLimited().
    auto reading = std::async(std::launch::async, [&] {
        return !PosixFiles::readLimited(fifo, 4096) && !files.read(fifo);
    });
    // The wait alone would not be enough: the future of std::async joins its thread when
    // destroyed, so a stuck reader has to be released before the test can end.
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a FIFO waits for a writer";
        // A writer that closes at once gives the waiting read its end, so the test ends.
        while (reading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            // Without blocking, this open fails while no reader has the FIFO open, hence the check
            // and the retries. Each of the two reads may need a writer of its own.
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
    // The limit cuts the text short without making the read fail: 2 of the 4 bytes come back.
    EXPECT_EQ(PosixFiles::readLimited(home / "plain", 2), "te");
}

// The nested path goes first, while "a" is still missing; once "a" existed, creating "a/b" would
// succeed.
TEST(PosixFiles, CreatesOneLevelOnly) {
    TempHome home;
    PosixFiles files(home.path());
    EXPECT_FALSE(files.createDirectory(home / "a/b"));
    EXPECT_TRUE(files.createDirectory(home / "a"));
    EXPECT_TRUE(files.isDirectory(home / "a"));
}

// The first append must fail without creating the file, which is why its absence is checked before
// the plain write makes it.
TEST(PosixFiles, AppendsOnlyToAFileThatIsThere) {
    TempHome home;
    PosixFiles files(home.path());
    std::string path = home / "log";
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
    EXPECT_FALSE(files.createExclusive(path, "second\n"));
    EXPECT_EQ(files.read(path), "header\n");
    EXPECT_FALSE(files.createExclusive(home / "missing/log", "x"));
    // Nothing is left beside the file.
    int entries = 0;
    // Temporary files are named after the target, as in "log.tmp123", so a leftover would be
    // counted. Skipping names with a leading dot drops "." and "..", and leaves just "log".
    if (DIR* dir = opendir(home.path().c_str())) {
        while (dirent* e = readdir(dir)) entries += e->d_name[0] != '.';
        closedir(dir);
    }
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(files.isReadable(path));
    EXPECT_FALSE(files.isReadable(home / "missing"));
    // Opening a folder for reading succeeds on POSIX systems, so isReadable() has to rule folders
    // out by itself.
    EXPECT_FALSE(files.isReadable(home.path()));
}

// Dots are refused only when they are the whole name, so "..a" passes while ".." does not. A
// trailing slash doesn't count as a component of its own, and the parent of a top-level entry is
// "/", not an empty string.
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
