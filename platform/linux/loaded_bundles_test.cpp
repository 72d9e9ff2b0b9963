/*
 * Checks framework loading against real files in a temporary home: a copied shared library has to
 * load and resolve its symbols, while folders without usable code have to give null. Both outcomes
 * must also show up in the recorded events. The identifier and path lookups are compared as plain
 * strings, with no files behind them.
 */
#include "platform/linux/loaded_bundles.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/support/test_machine.h"

namespace vardle::linux_source {
namespace {

using vardle::testing::RecordedEvents;
using vardle::testing::TempHome;

// The path of the shared library that holds the maths functions, to stand in for a
// framework's code.
std::string mathsLibrary() {
    Dl_info info{};
    // The typed pointer picks the double overload of cos; taking the address without a type could
    // be ambiguous.
    double (*cosine)(double) = &::cos;
    // dladdr maps an address back to the file it was loaded from. An empty result means failure,
    // and the caller asserts on it before copying.
    if (!dladdr(reinterpret_cast<void*>(cosine), &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

void copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

TEST(LoadedBundles, LoadsAFrameworksCodeAndFindsItsSymbols) {
    TempHome home;
    std::string library = mathsLibrary();
    ASSERT_FALSE(library.empty());
    PosixFiles files(home.path());
    files.createDirectory(home / "Maths.framework");
    // The library's base name follows the folder's: Maths.framework holds libMaths.so.
    copyFile(library, home / "Maths.framework/libMaths.so");
    RecordedEvents events;
    LoadedBundles bundles(home / "vardleCore.bundle", "org.vardle.vardleCore", events);

    auto module = bundles.loadFramework(home / "Maths.framework");
    ASSERT_TRUE(module);
    EXPECT_NE(module->symbol("cos"), nullptr);
    EXPECT_EQ(module->symbol("no_such_symbol"), nullptr);
    // The whole text is compared, so key order and spacing in the event count too.
    EXPECT_EQ(events.seen.back(),
              "load-framework {\"path\":\"" + (home / "Maths.framework") + "\",\"loaded\":true}");
}

TEST(LoadedBundles, AFrameworkWithoutLoadableCodeGivesNothing) {
    TempHome home;
    PosixFiles files(home.path());
    files.createDirectory(home / "Missing.framework");
    files.createDirectory(home / "Garbage.framework");
    files.write(home / "Garbage.framework/libGarbage.so", "not a shared object", false);
    // A folder where the code should be is not code either.
    files.createDirectory(home / "Folder.framework");
    files.createDirectory(home / "Folder.framework/libFolder.so");
    RecordedEvents events;
    LoadedBundles bundles(home / "vardleCore.bundle", "org.vardle.vardleCore", events);
    for (const char* name :
         {"Missing.framework", "Garbage.framework", "Folder.framework", "Absent.framework"}) {
        // Absent.framework is never created, so a missing folder is covered next to an empty one.
        EXPECT_EQ(bundles.loadFramework(home / name), nullptr) << name;
        EXPECT_NE(events.seen.back().find("\"loaded\":false"), std::string::npos) << name;
    }
}

TEST(LoadedBundles, KnowsOnlyItsOwnIdentifier) {
    RecordedEvents events;
    LoadedBundles bundles("/opt/vardleCore.bundle", "org.vardle.vardleCore", events);
    EXPECT_EQ(bundles.bundlePathForIdentifier("org.vardle.vardleCore"), "/opt/vardleCore.bundle");
    EXPECT_EQ(bundles.bundlePathForIdentifier("org.other.Plugin"), std::nullopt);
    EXPECT_EQ(bundles.privateFrameworksPath("/opt/vardleCore.bundle"),
              "/opt/vardleCore.bundle/Contents/Frameworks");
}

}  // namespace
}  // namespace vardle::linux_source
