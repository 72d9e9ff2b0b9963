/*
 * Follows mount data from the table's text to parsed entries, to the volumes a user sees, and on
 * to their names, icons and sizes, and checks the disk-image answer after a round trip through its
 * property list. Many cases pass the proc and sys folders of a sample machine under testdata as
 * roots, so they don't depend on the machine running them. Others write their own table, swap in a
 * size query that can hang or keep a record, or use the real system, where the case that attaches
 * an image skips if it isn't permitted.
 */
#include "platform/linux/mount_table.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <condition_variable>
#include <mutex>

#include "platform/libplist_property_lists.h"
#include "platform/linux/loop_disk_images.h"
#include "platform/linux/mount_table_volumes.h"
#include "platform/posix_files.h"
#include "storage/vard_storage.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace vardle::linux_source {
namespace {

std::string tree(const std::string& machine) {
    return std::string(VARDLE_SOURCE_DIR) + "/testdata/linux/" + machine;
}

std::vector<MountEntry> table(const std::string& machine) {
    auto text = PosixFiles::readLimited(tree(machine) + "/proc/self/mountinfo", kMountTableLimit);
    EXPECT_TRUE(text) << machine;
    // A sample that can't be read has already been reported above; parsing empty text then lets
    // the caller's checks fail normally instead of dereferencing nothing.
    return parseMountInfo(text.value_or(""));
}

std::vector<std::string> targets(const std::vector<VolumeCandidate>& list) {
    std::vector<std::string> out;
    for (auto& c : list) out.push_back(c.mount.target);
    return out;
}

TEST(MountTable, ListsWhatAUserCallsAVolumeWithDiskImagesLast) {
    auto list = volumeCandidates(table("snap-desktop"));
    // Mountinfo writes a space in a path as an octal escape, so "KINGSTON 32" also shows that
    // targets arrive unescaped.
    EXPECT_EQ(
        targets(list),
        (std::vector<std::string>{
            "/", "/boot/efi", "/home", "/media/ana/KINGSTON 32", "/mnt/media", "/home/ana/remote",
            // the loop-backed mounts, in table order
            "/snap/core22/1380", "/snap/firefox/4173", "/snap/gnome-42-2204/176",
            "/snap/snapd/21465", "/media/ana/Ubuntu 24.04", "/media/ana/EFI"}));
    EXPECT_EQ(list[0].kind, VolumeKind::Root);
    // Indexes 4 and 5 are /mnt/media and /home/ana/remote. Network shares keep their table order
    // among the block devices; only loop mounts are moved to the end.
    EXPECT_EQ(list[4].kind, VolumeKind::Network);
    EXPECT_EQ(list[5].kind, VolumeKind::Network);
    EXPECT_EQ(list.back().kind, VolumeKind::DiskImage);
}

TEST(MountTable, TakesAnOverlayRootAndLeavesFileBindMountsOut) {
    auto list = volumeCandidates(table("container"));
    EXPECT_EQ(targets(list), (std::vector<std::string>{"/", "/data"}));
    // Overlay is listed as a pseudo type, yet it stays here because the root is picked by its
    // mount point before types are looked at.
    EXPECT_EQ(list[0].mount.fsType, "overlay");
    MountTableVolumes volumes(tree("container") + "/proc", tree("container") + "/sys");
    EXPECT_EQ(volumes.displayName(list[0]), "Root");
    EXPECT_EQ(volumes.displayName(list[1]), "data");
}

TEST(MountTable, SkipsLinesThatAreNotMounts) {
    // The count is of lines that survive parsing. In the last text the mount point is "relative",
    // which doesn't start with a slash, so it is dropped although the line has all its fields.
    struct Case {
        const char* text;
        size_t entries;
    } cases[] = {
        {"", 0},
        {"garbage\n\n\xff\xfe\n", 0},
        {"29 1 259:2 / / rw - ext4 /dev/vda rw\n", 1},
        {"29 1 259:2 / / rw - ext4 /dev/vda rw\n30 29 8:1 / /x rw\n", 1},  // no separator
        {"29 1 259:2 / / rw - ext4 /dev/vda rw\n29 1 2", 1},               // cut off
        {"1 1 1:1 / relative rw - ext4 /dev/a rw\n", 0},
    };
    for (auto& c : cases) EXPECT_EQ(parseMountInfo(c.text).size(), c.entries) << c.text;
}

TEST(MountTable, DecodesUdevEscapes) {
    // An escape needs two hex digits after the x: \x2f gives 2 * 16 + 15 = 47, the slash, while
    // \x4 ends too soon and stays as written. \xe9 becomes the single byte 233; decoding doesn't
    // turn it into UTF-8.
    struct Case {
        const char* enc;
        std::string out;
    } cases[] = {
        {"My\\x20Disk", "My Disk"}, {"a\\x2fb", "a/b"}, {"Caf\\xe9", "Caf\xe9"}, {"\\x", "\\x"},
        {"\\x4", "\\x4"},           {"\\xZZ", "\\xZZ"}, {"plain", "plain"},
    };
    for (auto& c : cases) EXPECT_EQ(decodeUdevEscapes(c.enc), c.out) << c.enc;
}

TEST(MountTableVolumes, NamesVolumesByTheirMountPointWithoutALabel) {
    MountTableVolumes volumes(tree("snap-desktop") + "/proc", tree("snap-desktop") + "/sys");
    auto list = volumes.candidates();
    // Index 3 is read below, so a shorter list has to end the test here.
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(volumes.displayName(list[1]), "efi");
    EXPECT_EQ(volumes.displayName(list[3]), "KINGSTON 32");
}

TEST(MountTableVolumes, GivesTheIconOfTheKindOfVolume) {
    MountTableVolumes volumes(tree("snap-desktop") + "/proc", tree("snap-desktop") + "/sys");
    EXPECT_FALSE(volumes.volumeIcon("/not/mounted"));
    EXPECT_FALSE(volumes.volumeIcon("/run"));  // no volume
    // The stick's disk is removable; the share is a server's. Without a theme that has the
    // icon the file stays empty, and drawing it fails.
    for (const char* path : {"/media/ana/KINGSTON 32", "/mnt/media", "/home"}) {
        auto icon = volumes.volumeIcon(path);
        // Having an icon record with an empty source is different from having none: each of these
        // paths is a volume and must get a record.
        ASSERT_TRUE(icon) << path;
        if (!icon->source.empty()) {
            EXPECT_EQ(icon->source.front(), '/');
        }
    }
}

TEST(LoopDiskImages, RendersAttachedLoopDevicesWithTheirMountPoints) {
    LibplistPropertyLists plists;
    LoopDiskImages tool(tree("snap-desktop") + "/proc", tree("snap-desktop") + "/sys", plists);
    auto answer = tool.info();
    ASSERT_TRUE(answer);
    std::string error;
    // From here on, tree is the parsed answer and hides the helper function of that name, so the
    // sample's roots have to be built before this line.
    auto tree = plists.read(*answer, error);
    ASSERT_TRUE(tree) << error;
    // The order comes from the loop device names in numeric order, with each device ahead of its
    // partitions, and not from the mount table.
    EXPECT_EQ(diskImageMountPoints(*tree),
              (std::vector<std::string>{"/snap/core22/1380", "/snap/firefox/4173",
                                        "/snap/gnome-42-2204/176", "/snap/snapd/21465",
                                        "/media/ana/Ubuntu 24.04", "/media/ana/EFI"}));
    // loop7 has no backing file: it holds no image.
    auto images = tree->find("images")->array();
    // Five images account for the six mount points above, as one image can have several mounted
    // entities.
    ASSERT_EQ(images->size(), 5u);
    EXPECT_EQ(*images->back().find("image-path")->string(),
              "/home/ana/Downloads/ubuntu-24.04-desktop-amd64.iso");
    // The image's unmounted partition is an entity without a mount point.
    EXPECT_EQ(images->back().find("system-entities")->array()->size(), 3u);
}

TEST(LoopDiskImages, AnswersAnEmptyListWithoutLoopDevices) {
    LibplistPropertyLists plists;
    LoopDiskImages tool(tree("container") + "/proc", tree("container") + "/sys", plists);
    std::string error;
    auto answer = plists.read(tool.info().value_or(""), error);
    // Having no images is still a full answer: the "images" array is written empty, so the text
    // must parse.
    ASSERT_TRUE(answer) << error;
    EXPECT_TRUE(diskImageMountPoints(*answer).empty());
}

// A network share whose server has gone: its query never answers while the others do.
struct HangingShare {
    // Guards hang and queries, which the test and the querying threads both touch.
    std::mutex lock;
    std::condition_variable released;
    bool hang = true;
    // Counts queries for /mnt/media alone; other paths return before reaching it.
    int queries = 0;
    std::optional<VolumeSizes> query(const std::string& path) {
        std::unique_lock<std::mutex> g(lock);
        if (path != "/mnt/media") return VolumeSizes{1000 * 1048576ull, 400 * 1048576ull};
        ++queries;
        // Waiting gives up the lock, so queries for other paths and release itself can still run.
        // The predicate covers a release that came before the wait, and wakeups without one.
        released.wait(g, [&] { return !hang; });
        return VolumeSizes{4000 * 1048576ull, 1000 * 1048576ull};
    }
    // True lets waiting and later queries answer; false makes later ones hang again.
    void release(bool on) {
        std::lock_guard<std::mutex> g(lock);
        hang = !on;
        released.notify_all();
    }
};

TEST(MountTableVolumes, AShareThatDoesNotAnswerNeverHoldsTheRefresh) {
    auto share = std::make_shared<HangingShare>();
    MountTableVolumes volumes(tree("snap-desktop") + "/proc", tree("snap-desktop") + "/sys",
                              [share](const std::string& p) { return share->query(p); });
    auto find = [](const std::vector<VolumeInfo>& list, const std::string& path) {
        for (auto& v : list)
            if (v.rootPath == path) return v;
        return VolumeInfo{};
    };
    // Never answered yet: its sizes are unknown, the others come.
    auto first = volumes.mountedVolumes();
    EXPECT_FALSE(find(first, "/mnt/media").sizesKnown);
    EXPECT_EQ(find(first, "/home").totalBytes, 1000 * 1048576ull);
    // Still waiting: no second query is started.
    volumes.mountedVolumes();
    EXPECT_EQ(share->queries, 1);
    // Once it answers, its figures are kept while a later query hangs again.
    share->release(true);
    VolumeInfo answered;
    answered.sizesKnown = false;
    // The answer arrives on another thread, so the list is asked for repeatedly until the figures
    // show up in it.
    EXPECT_TRUE(vardle::testing::runUntil([&] {
        answered = find(volumes.mountedVolumes(), "/mnt/media");
        return answered.sizesKnown;
    }));
    EXPECT_EQ(answered.totalBytes, 4000 * 1048576ull);
    share->release(false);
    // A query caught by the renewed hang can't deliver anything, so these figures must be the ones
    // kept from before.
    auto later = find(volumes.mountedVolumes(), "/mnt/media");
    EXPECT_TRUE(later.sizesKnown);
    EXPECT_EQ(later.freeBytes, 1000 * 1048576ull);
    share->release(true);  // the waiting thread may finish after the test
}

// A machine of many mounts: only the volumes the panel examines are listed and asked for their
// sizes, disk images not at all; a table rewritten with other mounts is read again.
TEST(MountTableVolumes, AsksOnlyForTheExaminedVolumesAndFollowsTheTable) {
    testing::TempHome dir;
    PosixFiles files(dir.path());
    std::string proc = dir.path() + "/proc";
    // Writes the root, then the given number of disks numbered from first, then one loop image.
    // With 3 and 40 the disks are /mnt/d40 to /mnt/d42 on devices 8:40 to 8:42.
    auto writeTable = [&](int disks, int first) {
        std::string text = "29 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";
        for (int i = 0; i < disks; ++i)
            text += std::to_string(100 + i) + " 29 8:" + std::to_string(first + i) + " / /mnt/d" +
                    std::to_string(first + i) + " rw - ext4 /dev/sdb" + std::to_string(first + i) +
                    " rw\n";
        text += "90 29 7:0 / /media/image rw - squashfs /dev/loop0 ro\n";
        // Inside a lambda a failed ASSERT only leaves the lambda; the test itself carries on.
        ASSERT_TRUE(files.write(proc + "/self/mountinfo", text, true));
    };
    ASSERT_TRUE(files.createDirectory(proc) && files.createDirectory(proc + "/self"));
    std::mutex lock;
    std::vector<std::string> asked;
    MountTableVolumes volumes(proc, dir.path() + "/sys", [&](const std::string& path) {
        std::lock_guard<std::mutex> g(lock);
        asked.push_back(path);
        return std::optional<VolumeSizes>(VolumeSizes{1000, 100});
    });
    struct Case {
        int disks, first;
        size_t listed;
        std::string last;
    };
    // The first table has 22 mounts but 16 are listed: the root and /mnt/d2 to /mnt/d16, leaving
    // no room for the image. The second fits whole: the root, three disks and the image make 5.
    // Both go through the same volumes object, so nothing of the first may linger.
    for (const Case& c : {Case{20, 2, 16, "/mnt/d16"}, Case{3, 40, 5, "/media/image"}}) {
        writeTable(c.disks, c.first);
        asked.clear();
        auto list = volumes.mountedVolumes();
        ASSERT_EQ(list.size(), c.listed);
        EXPECT_EQ(list.back().rootPath, c.last);
        // Disk images are left out by the panel: never asked, listed without sizes.
        std::lock_guard<std::mutex> g(lock);
        // The first case asks min(16, 21) = 16 times, once per listed volume. The second asks
        // min(5, 4) = 4 times, as the image is listed but not queried.
        EXPECT_EQ(asked.size(), std::min<size_t>(c.listed, 1 + c.disks));
        for (auto& v : list) EXPECT_EQ(v.sizesKnown, v.rootPath != "/media/image") << v.rootPath;
    }
}

// The real machine: the root file system is listed first, with the sizes statvfs gives.
TEST(MountTableVolumes, ListsTheRealRootFirstWithItsSizes) {
    MountTableVolumes volumes("/proc", "/sys");
    auto list = volumes.mountedVolumes();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].rootPath, "/");
    ASSERT_TRUE(list[0].sizesKnown);
    struct statvfs s {};
    ASSERT_EQ(statvfs("/", &s), 0);
    // statvfs counts f_blocks in units of f_frsize, not f_bsize, so the total must be built from
    // the former.
    EXPECT_EQ(list[0].totalBytes, static_cast<uint64_t>(s.f_blocks) * s.f_frsize);
    // Other writers may change the free space between the two readings.
    double freeNow = static_cast<double>(s.f_bavail) * s.f_frsize;
    EXPECT_NEAR(static_cast<double>(list[0].freeBytes), freeNow, 512.0 * 1024 * 1024);
}

// Runs a program with fixed arguments; true when it exits with 0.
bool run(std::vector<std::string> argv) {
    std::vector<char*> args;
    // The pointers refer to the strings inside argv, so argv must not change until the program has
    // been run.
    for (auto& a : argv) args.push_back(a.data());
    // The spawn call finds the end of the arguments by this null entry.
    args.push_back(nullptr);
    gint status = -1;
    // A program that can't be started counts as failure just like a non-zero exit, which lets
    // callers skip when a tool isn't installed.
    if (!g_spawn_sync(nullptr, args.data(), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, nullptr))
        return false;
    return g_spawn_check_wait_status(status, nullptr);
}

TEST(MountTableVolumes, LeavesOutALoopMountedImageWhileItIsAttached) {
    vardle::testing::TempHome dir;
    std::string image = dir / "disk.img", point = dir / "mnt";
    ASSERT_TRUE(run({"truncate", "-s", "8M", image}));
    if (!run({"mkfs.ext4", "-q", "-L", "VARDLETEST", image}))
        GTEST_SKIP() << "mkfs.ext4 is missing: no image to attach";
    PosixFiles("").createDirectory(point);

    MountTableVolumes volumes("/proc", "/sys");
    int notified = 0;
    // Watching starts before the mount, so the change can't slip by unnoticed.
    uint64_t watch = volumes.observeMounts([&] { ++notified; });
    if (!run({"mount", "-o", "loop", image, point})) {
        // The callback refers to a local counter, so it has to be removed before the skip returns
        // from the test.
        volumes.stopObserving(watch);
        GTEST_SKIP() << "this user may not attach loop devices here";
    }
    LibplistPropertyLists plists;
    LoopDiskImages tool("/proc", "/sys", plists);
    struct SyslogStandIn : SystemLog {
        void log(const std::string&) override {}
    } log;
    vardStorage storage(volumes, tool, plists, log);

    // The mount reached the main loop's watch.
    EXPECT_TRUE(vardle::testing::runUntil([&] { return notified > 0; }));

    auto listed = volumes.mountedVolumes();
    bool seen = false;
    // The system's list does contain the image. Leaving it out is the storage's job, which the
    // label checks below cover.
    for (auto& v : listed) seen = seen || v.rootPath == point;
    EXPECT_TRUE(seen) << "the image's volume is in the system's list";
    // Checked first because the next lines dereference the result.
    ASSERT_TRUE(storage.diskImages());
    EXPECT_NE(std::find(storage.diskImages()->begin(), storage.diskImages()->end(), point),
              storage.diskImages()->end());
    storage.updateStorage();
    // "mnt" is the last part of the mount point, the name a volume gets when it has no label.
    for (int16_t i = 0; i < storage.getDiskCount(); ++i)
        EXPECT_NE(std::string(storage.getStorageDiskLabel(i)), "mnt");
    EXPECT_EQ(std::string(storage.getStorageDiskLabel(0)), "Root");

    // The image stays mounted up to here, since the storage compares against what is attached at
    // that moment. A loop device set up by the mount command is detached again on unmounting.
    ASSERT_EQ(umount(point.c_str()), 0);
    volumes.stopObserving(watch);
}

}  // namespace
}  // namespace vardle::linux_source
