/*
 * Runs the storage sampler, the panel's formatting and the page's operations against a machine
 * described in JSON, so no real volume or disk-image tool is read. A test patches the description,
 * has the code read it, then checks the returned values and the events the machine recorded. The
 * first fixture builds the sampler directly; the second derives from it and goes through the
 * core's operation table, which also covers notifications and icon files. Order matters: the
 * sampler asks for the disk images when it is constructed but lists volumes only on a refresh, so
 * images are described first.
 */
#include <gtest/gtest.h>

#include "core/operations.h"
#include "core/vardle_core.h"
#include "storage/storage_panel.h"
#include "storage/vard_storage.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using namespace vardle::testing;

// A double, because the description and the page's values both carry doubles. Being a power of
// two, its small whole multiples are exact, so sizes can be compared for equality.
constexpr double GiB = 1024.0 * 1024 * 1024;

// Leaves "free_all" out, which means no blocks are kept in reserve; a test that needs a reserve
// builds its object by hand.
Json volume(const std::string& name, const std::string& path, double total, double free) {
    return Json(Json::Object{{"name", name}, {"path", path}, {"total", total}, {"free", free}});
}

// Member order counts here: the machine is built on the path of home, and p refers into the
// machine, so each must be declared after what it uses.
class StorageTest : public ::testing::Test {
  protected:
    TempHome home;
    DescribedMachine machine{json("{}"), home.path()};
    Platform& p = machine.platform();

    // The constructor queries the disk-image tool at once. Call setImages before this, or the
    // sampler keeps the older list until updateMountedDiskImages runs.
    std::unique_ptr<vardStorage> sampler() {
        return std::make_unique<vardStorage>(*p.volumes, *p.diskImageTool, *p.propertyLists,
                                             *p.systemLog);
    }
    // The new list replaces the whole previous one; a volume missing from it counts as unmounted.
    void setVolumes(Json::Array list) {
        machine.patch(Json(Json::Object{{"volumes", Json(std::move(list))}}));
    }
    // Takes one array of mount points per image. The nulls clear a raw answer or an unavailable
    // tool left by an earlier patch, so that the list given here is what the tool reports.
    void setImages(Json images) {
        machine.patch(Json(Json::Object{
            {"disk_images",
             Json::Object{{"images", images}, {"output", nullptr}, {"available", nullptr}}}}));
    }
    std::vector<std::string> labels(vardStorage& s) {
        std::vector<std::string> out;
        for (int16_t i = 0; i < s.getDiskCount(); ++i) out.push_back(s.getStorageDiskLabel(i));
        return out;
    }
};

// The second image has two mount points, one of which matches no volume and so removes nothing.
// With both images gone Backup moves to index 1, where 500 GiB reads as 512000 MiB.
TEST_F(StorageTest, LeavesDiskImagesOutAndKeepsTheSystemsOrder) {
    setVolumes({volume("System Disk", "/", 100 * GiB, 25 * GiB),
                volume("Installer", "/Volumes/Installer", GiB, 0),
                volume("Backup", "/Volumes/Backup", 500 * GiB, 200 * GiB),
                volume("Fonts", "/Volumes/Fonts", GiB, 0),
                volume("Share", "/Volumes/Share", 2 * GiB, GiB)});
    setImages(json(R"([["/Volumes/Installer"], ["/Volumes/Fonts", "/Volumes/Fonts 2"]])"));
    auto s = sampler();
    EXPECT_EQ(s->getDiskCount(), 0);  // the initialiser reads no volume
    s->updateStorage();
    EXPECT_EQ(labels(*s), (std::vector<std::string>{"System Disk", "Backup", "Share"}));
    EXPECT_EQ(s->getStorageTotal(1), 500 * 1024);
    EXPECT_EQ(s->getStorageFree(1), 200 * 1024);
}

// The cut to sixteen comes before the images are taken out: v0 to v15 remain, then v3 goes, which
// leaves 15. Filtering first would let v16 in as the last entry. The image on v17 lies past the
// cut and changes nothing.
TEST_F(StorageTest, ExaminesOnlyTheFirstSixteenVolumes) {
    Json::Array list;
    for (int i = 0; i < 20; ++i)
        list.push_back(volume("v" + std::to_string(i), "/Volumes/v" + std::to_string(i), GiB, 0));
    setVolumes(list);
    setImages(json(R"([["/Volumes/v3"], ["/Volumes/v17"]])"));
    auto s = sampler();
    s->updateStorage();
    ASSERT_EQ(s->getDiskCount(), 15);
    EXPECT_EQ(labels(*s).front(), "v0");
    EXPECT_EQ(labels(*s).back(), "v15");
}

// The middle volume has neither total nor free. The table index advances only for stored volumes,
// so Stick takes index 1 with no gap before it.
TEST_F(StorageTest, SkipsAVolumeWhoseSizesCantBeReadAndGoesOn) {
    setVolumes({volume("Root", "/", GiB, 0),
                Json(Json::Object{{"name", "other"}, {"path", "/media/other"}}),
                volume("Stick", "/media/me/Stick", GiB, GiB)});
    auto s = sampler();
    s->updateStorage();
    EXPECT_EQ(labels(*s), (std::vector<std::string>{"Root", "Stick"}));
}

// The getters shift right by 20 bits, which rounds down: 1048575 bytes give 0 and 3145733 give 3.
// The entry itself keeps every byte.
TEST_F(StorageTest, StoresExactBytesAndGivesWholeMebibytes) {
    setVolumes({volume("Tiny", "/Volumes/Tiny", 3 * 1048576.0 + 5, 1048575)});
    auto s = sampler();
    s->updateStorage();
    EXPECT_EQ(s->getStorageFree(0), 0);
    EXPECT_EQ(s->getStorageTotal(0), 3);
    EXPECT_EQ(s->entry(0).freeBytes, 1048575u);
    EXPECT_EQ(s->entry(0).totalBytes, 3 * 1048576u + 5);
}

// Index 1 is past the count after the second refresh, but still inside the fixed array. Its empty
// label shows that the old entry was wiped and not merely left uncounted.
TEST_F(StorageTest, RebuildsTheTableFromEmptyAtEveryRefresh) {
    setVolumes({volume("A", "/a", GiB, 0), volume("B", "/b", GiB, 0)});
    auto s = sampler();
    s->updateStorage();
    setVolumes({volume("B", "/b", GiB, 0)});
    s->updateStorage();
    EXPECT_EQ(labels(*s), std::vector<std::string>{"B"});
    EXPECT_EQ(std::string(s->entry(1).diskLabel.data()), "");
}

// The limit is checked for each whole character before it is appended, and a replaced byte counts
// as the three bytes of U+FFFD. With 27 letters, the first three-byte character ends exactly at 30
// and the second is dropped.
TEST(StorageLabel, IsCutOnACharacterBoundaryAndAlwaysDecodes) {
    struct Case {
        std::string raw, label;
    } cases[] = {
        {std::string(40, 'a'), std::string(30, 'a')},
        // "é" is two bytes: at bytes 29 and 30 it fits, at 30 and 31 it is left out.
        {std::string(28, 'a') + "\xC3\xA9zz", std::string(28, 'a') + "\xC3\xA9"},
        {std::string(29, 'a') + "\xC3\xA9", std::string(29, 'a')},
        {std::string(27, 'a') + "\xE2\x82\xAC\xE2\x82\xAC", std::string(27, 'a') + "\xE2\x82\xAC"},
        // A label in a code page: its bytes become U+FFFD, three bytes each.
        {"Caf\xE9", "Caf\xEF\xBF\xBD"},
        {std::string(9, '\xE9') + "abc", std::string(30, ' ')},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
        {std::string("ab\0cd", 5), "ab"},
        {"", ""},
    };
    // Nine U+FFFD make 27 bytes; "abc" brings it to exactly 30.
    std::string fffd9;
    for (int i = 0; i < 9; ++i) fffd9 += "\xEF\xBF\xBD";
    // Replaces the thirty spaces that hold this case's place in the table. The index is a
    // position, so a case inserted ahead of it means changing the 5.
    cases[5].label = fffd9 + "abc";
    for (auto& c : cases) {
        std::string got = vardStorage::displayLabel(c.raw);
        EXPECT_EQ(got, c.label) << c.raw;
        EXPECT_LE(got.size(), vardStorage::kLabelBytes);
    }
}

// The name is given in hex because its bytes are not valid UTF-8. Ten replacements fill the 30
// bytes and an eleventh would need 33, so the "é" is never reached. The array has 32 bytes, which
// leaves a NUL after the longest label.
TEST_F(StorageTest, TableHoldsTheCutLabel) {
    Json v = volume("", "/Volumes/x", GiB, 0);
    v.set("name_hex", std::string(64, 'e') + "c3a9");  // 32 bytes 0xEE, then "é"
    setVolumes({v});
    auto s = sampler();
    s->updateStorage();
    std::string label = s->getStorageDiskLabel(0);
    EXPECT_EQ(label.size(), 30u);  // ten U+FFFD
}

// Of the four images, the second has no entities and the third has text in place of the array;
// both are skipped, as is the integer mount point. Such gaps are not errors, hence the empty log.
TEST_F(StorageTest, ReadsTheDiskImageToolsMountPoints) {
    const char* answer = R"(<?xml version="1.0"?><plist version="1.0"><dict>
        <key>images</key><array>
          <dict><key>system-entities</key><array>
            <dict><key>dev-entry</key><string>/dev/disk2</string></dict>
            <dict><key>mount-point</key><string>/Volumes/One</string></dict>
          </array></dict>
          <dict><key>image-path</key><string>/x.dmg</string></dict>
          <dict><key>system-entities</key><string>wrong kind</string></dict>
          <dict><key>system-entities</key><array>
            <dict><key>mount-point</key><integer>3</integer></dict>
            <dict><key>mount-point</key><string>/Volumes/Two</string></dict>
          </array></dict>
        </array></dict></plist>)";
    machine.patch(Json(Json::Object{{"disk_images", Json::Object{{"output", answer}}}}));
    auto s = sampler();
    ASSERT_TRUE(s->diskImages());
    EXPECT_EQ(*s->diskImages(), (std::vector<std::string>{"/Volumes/One", "/Volumes/Two"}));
    EXPECT_TRUE(eventsNamed(machine, "log").empty());
}

// Covers both ways to fail: an answer the property-list reader rejects, and a tool that gives no
// answer at all. Both must drop the old list and log a single line.
TEST_F(StorageTest, AnAnswerThatIsNotAPropertyListIsLoggedAndTakesNoVolumeForAnImage) {
    setImages(json(R"([["/Volumes/Image"]])"));
    auto s = sampler();
    ASSERT_TRUE(s->diskImages());
    struct Case {
        const char* patch;
    } cases[] = {
        {R"({"disk_images": {"output": "hdiutil: info failed - not permitted"}})"},
        {R"({"disk_images": {"output": "<plist><dict><key>images</key>"}})"},
        {R"({"disk_images": {"output": ""}})"},
        {R"({"disk_images": {"available": false, "output": null}})"},
    };
    for (auto& c : cases) {
        setImages(json(R"([["/Volumes/Image"]])"));
        // A good read first, so that the list missing afterwards proves the failed read cleared
        // it.
        ASSERT_TRUE(s->updateMountedDiskImages());
        // Drops the events so far, so the log count below belongs to the failing read alone.
        machine.clearEvents();
        machine.patch(json(c.patch));
        EXPECT_FALSE(s->updateMountedDiskImages()) << c.patch;
        EXPECT_FALSE(s->diskImages()) << c.patch;
        auto logs = eventsNamed(machine, "log");
        ASSERT_EQ(logs.size(), 1u) << c.patch;
        EXPECT_EQ(logs[0]["text"].asString().rfind("vardle2 storage error: ", 0), 0u);
        machine.patch(json(R"({"disk_images": {"available": null}})"));
    }
}

// The answer is readable, so the result is true, yet no mount point was found and the list stays
// unset. An unset list therefore does not by itself mean failure.
TEST_F(StorageTest, AnAnswerWithNoMountPointLeavesTheListNone) {
    setImages(json(R"([[]])"));
    auto s = sampler();
    EXPECT_TRUE(s->updateMountedDiskImages());
    EXPECT_FALSE(s->diskImages());
}

TEST(StoragePanelShare, ScalesTheUsedShareToFiftyThree) {
    struct Case {
        double free, total;
        const char* text;
    } cases[] = {
        {25 * GiB, 100 * GiB, "40"},  // 39.75
        {100 * GiB, 100 * GiB, "0"},
        {0, 100 * GiB, "53"},
        {0, 0, "0"},  // capacity below 1 MiB reads 0
    };
    for (auto& c : cases) EXPECT_EQ(usedShareText(c.free, c.total), c.text);
}

// The page is declared before the core, which receives a pointer to it, so the core is destroyed
// first.
class StorageCoreTest : public StorageTest {
  protected:
    RecordingPage page;
    std::unique_ptr<vardleCore> core;
    void SetUp() override {
        p.widgetLayer = &page;
        setVolumes({volume("System Disk", "/", 100 * GiB, 25 * GiB),
                    volume("Image", "/Volumes/Image", GiB, 0),
                    volume("USB Stick", "/media/me/USB Stick", 0.5 * 1048576, 0)});
        setImages(json(R"([["/Volumes/Image"]])"));
        core = vardleCore::initWithWebView(p, &page);
    }
    // The flag starts false and must be set by invoke, so a misspelt operation name fails here
    // instead of passing as an empty result.
    ScriptValue call(std::string_view name, ScriptValue::Array args = {}) {
        bool known = false;
        ScriptValue r = core->invoke(name, args, known);
        EXPECT_TRUE(known) << name;
        return r;
    }
    // Must match the folder pathToDiskIcon builds under the cache directory.
    std::string diskFolder() { return home / "Library/Caches/vardle2/Icons/Disks"; }
};

// Image is left out, which makes two rows. The stick's 524288 bytes round down to 0 MiB, so its
// share takes the zero-capacity branch.
TEST_F(StorageCoreTest, PanelGivesSixValuesPerVolume) {
    ScriptValue r = call("updateStorage");
    ASSERT_EQ(r.array().size(), 2u);
    const auto& hd = r.array()[0].array();
    ASSERT_EQ(hd.size(), 6u);
    EXPECT_EQ(hd[0], ScriptValue("System Disk"));
    EXPECT_EQ(hd[1], ScriptValue(25 * GiB));
    EXPECT_EQ(hd[2], ScriptValue(100 * GiB));
    EXPECT_EQ(hd[3], ScriptValue("25.0G"));
    EXPECT_EQ(hd[4], ScriptValue("75.0G"));
    EXPECT_EQ(hd[5], ScriptValue("40"));
    // A capacity under 1 MiB reads 0: an empty bar, not a division by zero.
    const auto& stick = r.array()[1].array();
    EXPECT_EQ(stick[2], ScriptValue(0.0));
    EXPECT_EQ(stick[5], ScriptValue("0"));
}

TEST_F(StorageCoreTest, VolumeBlocksGiveDfsFiguresOfTheLastListing) {
    // This operation formats the table as it stands and never refreshes it, so it is empty until
    // updateStorage has run.
    EXPECT_EQ(call("getVolumeBlocks"), ScriptValue(ScriptValue::Array{}));  // nothing listed yet
    // 30 GiB free of which 5 are kept for root; a volume without "free_all" has none kept.
    Json reserved(Json::Object{{"name", "System Disk"},
                               {"path", "/"},
                               {"total", 100 * GiB},
                               {"free", 25 * GiB},
                               {"free_all", 30 * GiB}});
    // Fewer than what may be written reads as that.
    Json tooSmall(Json::Object{{"name", "Data"},
                               {"path", "/data"},
                               {"total", 10 * GiB},
                               {"free", 4 * GiB},
                               {"free_all", 1 * GiB}});
    machine.patch(Json(Json::Object{{"volumes", Json(Json::Array{reserved, tooSmall})}}));
    call("updateStorage");
    // Data reports 1 GiB free in all but 4 GiB writable; the table stores the larger, 4. That
    // keeps the falling order of total, free and writable that the operation's result rule
    // demands.
    EXPECT_EQ(call("getVolumeBlocks"),
              ScriptValue(ScriptValue::Array{
                  ScriptValue::Array{ScriptValue("System Disk"), ScriptValue(100 * GiB),
                                     ScriptValue(30 * GiB), ScriptValue(25 * GiB)},
                  ScriptValue::Array{ScriptValue("Data"), ScriptValue(10 * GiB),
                                     ScriptValue(4 * GiB), ScriptValue(4 * GiB)}}));
}

// The image list is read again on a volume notification, not by updateStorage. A "spawn" event
// marks each run of the tool, and events are not cleared after the start, so the later counts add
// up.
TEST_F(StorageCoreTest, MountNotificationsRefreshTheDiskImageList) {
    EXPECT_EQ(call("updateStorage").array().size(), 2u);
    // The image is ejected: the tool no longer lists it, and its volume is gone.
    machine.clearEvents();
    machine.patch(json(R"({"disk_images": {"images": []}})"));
    machine.runPending();
    EXPECT_EQ(eventsNamed(machine, "spawn").size(), 0u);  // nothing was mounted or unmounted

    machine.patch(json(R"({"volumes": [{"name": "System Disk", "path": "/", "total": 1e9,
                                        "free": 1e8},
                                       {"name": "Image", "path": "/Volumes/Image",
                                        "total": 1e9, "free": 0}]})"));
    EXPECT_EQ(eventsNamed(machine, "volume-unmounted").size(), 1u);  // the stick was pulled
    // Delivers the queued notification; until then the handler has not run and the old image list
    // still holds.
    machine.runPending();
    EXPECT_EQ(eventsNamed(machine, "spawn").size(), 1u);
    EXPECT_FALSE(core->storage().diskImages());
    // Without the tool's word the image's volume is an ordinary one again.
    EXPECT_EQ(call("updateStorage").array().size(), 2u);
    machine.patch(json(R"({"volumes": [{"name": "System Disk", "path": "/", "total": 1e9,
                                        "free": 1e8}]})"));
    EXPECT_EQ(eventsNamed(machine, "volume-unmounted").size(), 2u);
    machine.runPending();
    EXPECT_EQ(eventsNamed(machine, "spawn").size(), 2u);
    EXPECT_EQ(call("updateStorage").array().size(), 1u);
}

// No updateStorage is needed, since the icon lookup lists the mounted volumes itself. The second
// call finds the file and returns before any drawing, so one write is recorded for two requests.
TEST_F(StorageCoreTest, DiskIconIsDrawnOnceThenAnsweredFromTheCache) {
    std::string expected = diskFolder() + "/System Disk.tiff";
    EXPECT_EQ(call("pathToDiskIcon_", {ScriptValue("System Disk")}), ScriptValue(expected));
    EXPECT_EQ(call("pathToDiskIcon_", {ScriptValue("System Disk")}), ScriptValue(expected));
    auto drawn = eventsNamed(machine, "image-written");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]["width"].asInt(), 32);
    EXPECT_EQ(drawn[0]["height"].asInt(), 32);
    EXPECT_EQ(drawn[0]["format"].asString(), "tiff");
    EXPECT_EQ(drawn[0]["icon"].asString(), "drive-harddisk");
    EXPECT_TRUE(p.files->exists(expected));
}

// "Nothing" is a usable file name but matches no volume; names with a slash or made of dots are
// refused before a path is built. The answer is the same, and no file may appear.
TEST_F(StorageCoreTest, NamesWithoutAVolumeOrLeavingTheFolderGiveAQuestionMark) {
    for (const char* name : {"Nothing", "../../../.bashrc", "a/b", ".", "..", ""}) {
        EXPECT_EQ(call("pathToDiskIcon_", {ScriptValue(name)}), ScriptValue("?")) << name;
    }
    EXPECT_TRUE(eventsNamed(machine, "image-written").empty());
    EXPECT_FALSE(p.files->exists(diskFolder() + "/Nothing.tiff"));
}

// A failed write leaves no file behind, so the next request draws again. The machine records the
// failed attempt as well, hence two events.
TEST_F(StorageCoreTest, AnIconThatCantBeWrittenGivesXAndIsTriedAgain) {
    machine.patch(json(R"({"images": {"unwritable": true}})"));
    EXPECT_EQ(call("pathToDiskIcon_", {ScriptValue("USB Stick")}), ScriptValue("x"));
    machine.patch(json(R"({"images": {"unwritable": null}})"));
    EXPECT_EQ(call("pathToDiskIcon_", {ScriptValue("USB Stick")}),
              ScriptValue(diskFolder() + "/USB Stick.tiff"));
    EXPECT_EQ(eventsNamed(machine, "image-written").size(), 2u);
}

TEST_F(StorageCoreTest, TheCoreStopsListeningWhenItIsGone) {
    core.reset();
    machine.patch(json(R"({"volumes": []})"));
    // Clears what the core's own start and the patch recorded, so a spawn seen after this could
    // come only from a handler still registered.
    machine.clearEvents();
    machine.runPending();
    EXPECT_TRUE(eventsNamed(machine, "spawn").empty());
}

}  // namespace
}  // namespace vardle
