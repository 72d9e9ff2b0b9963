#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/desktop_workspace.h"
#include "tests/support/test_machine.h"

namespace vardle::linux_source {
namespace {

using vardle::testing::RecordedEvents;
using vardle::testing::TempHome;

TEST(DesktopWorkspace, StartsTheProgramOfAnApplicationFolder) {
    TempHome home;
    PosixFiles files(home.path());
    std::string app = home / "Olvarin.app";
    ASSERT_TRUE(files.createDirectory(app));
    std::string program = app + "/Olvarin";
    ASSERT_TRUE(files.write(program, "#!/bin/sh\ntouch \"$0.ran\"\n", false));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);

    RecordedEvents events;
    DesktopWorkspace workspace(events);
    EXPECT_TRUE(workspace.openFile(app));
    for (int i = 0; i < 200 && !files.exists(program + ".ran"); ++i) usleep(10000);
    EXPECT_TRUE(files.exists(program + ".ran"));
    ASSERT_EQ(events.seen.size(), 1u);
}

TEST(DesktopWorkspace, FailsForAnApplicationFolderWithoutItsProgram) {
    TempHome home;
    PosixFiles files(home.path());
    RecordedEvents events;
    DesktopWorkspace workspace(events);
    EXPECT_FALSE(workspace.openFile(home / "Missing.app"));
    ASSERT_TRUE(files.createDirectory(home / "Empty.app"));
    EXPECT_FALSE(workspace.openFile(home / "Empty.app"));
    EXPECT_FALSE(workspace.openFile(home / "no-such-file.txt"));
}

}  // namespace
}  // namespace vardle::linux_source
