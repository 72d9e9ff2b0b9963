/*
 * Checks the libplist reader and writer against each other and against damaged input. One sample
 * tree is written in both forms and must read back equal; the same output, cut short or altered,
 * must be refused. Refusals in the table must also leave a description in the error text.
 */
#include <gtest/gtest.h>

#include "platform/libplist_property_lists.h"

namespace vardle {
namespace {

PlistValue sample() {
    // Covers each kind of value, with nesting, a negative integer and non-ASCII text. The ratio
    // 0.5 is exact in binary, so comparing for equality is fair.
    return PlistValue::Dictionary{
        {"images", PlistValue::Array{PlistValue::Dictionary{
                       {"system-entities", PlistValue::Array{PlistValue::Dictionary{
                                               {"mount-point", "/Volumes/Caf\xC3\xA9 Disk"}}}}}}},
        {"count", int64_t{-3}},
        {"ratio", 0.5},
        {"ok", true},
        {"blob", PlistValue::Data{std::string("\0\1\2", 3)}},
        {"when", PlistValue::Date{789}},  // XML dates keep whole seconds
    };
}

TEST(PropertyLists, ReadsWhatItWritesInBothForms) {
    LibplistPropertyLists plists;
    for (auto format : {PlistFormat::Xml, PlistFormat::Binary}) {
        std::string error;
        auto back = plists.read(plists.write(sample(), format), error);
        ASSERT_TRUE(back) << error;
        // Dictionaries are vectors of pairs, so this also demands that the keys come back in the
        // same order.
        EXPECT_EQ(*back, sample());
    }
}

TEST(PropertyLists, RefusesWhatIsNotAWholePropertyList) {
    LibplistPropertyLists plists;
    std::string binary = plists.write(sample(), PlistFormat::Binary);
    std::string xml = plists.write(sample(), PlistFormat::Xml);
    std::string nested;
    // The tags are balanced, so depth alone is the reason to refuse this list.
    for (int i = 0; i < 300; ++i) nested += "<array>";
    for (int i = 0; i < 300; ++i) nested += "</array>";
    struct Case {
        std::string bytes;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"hdiutil: info failed\n", "a message"},
        {xml.substr(0, xml.size() / 2), "cut-off XML"},
        {binary.substr(0, binary.size() - 10), "cut-off binary"},
        {"bplist00" + std::string(40, '\xff'), "a binary header over garbage"},
        {"<plist><string>a&#0;b</string></plist>", "a NUL in XML"},
        {"<plist><string>a&#x000;b</string></plist>", "a NUL in XML, in hex"},
        {"<plist><string>a" + std::string(1, '\0') + "b</string></plist>", "a raw NUL"},
        {"<plist>" + nested + "</plist>", "nesting too deep"},
        {std::string(LibplistPropertyLists::kMaxBytes + 1, '<'), "too large"},
    };
    for (auto& c : cases) {
        // A fresh string for each case, so that an earlier message can't satisfy the check below.
        std::string error;
        EXPECT_FALSE(plists.read(c.bytes, error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

TEST(PropertyLists, RefusesABinaryTextWithANulInside) {
    LibplistPropertyLists plists;
    std::string binary =
        plists.write(PlistValue::Dictionary{{"k", std::string("abcdef")}}, PlistFormat::Binary);
    // The binary form holds ASCII text as plain bytes, so the value can be found and changed in
    // place.
    auto at = binary.find("abcdef");
    ASSERT_NE(at, std::string::npos);
    // Overwriting the "c" keeps the length, leaving the rest of the list's structure intact.
    binary[at + 2] = '\0';
    std::string error;
    EXPECT_FALSE(plists.read(binary, error));
}

}  // namespace
}  // namespace vardle
