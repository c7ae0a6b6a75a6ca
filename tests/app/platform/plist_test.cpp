/*
 * Checks the two ways of reading a property list. plist_extract_raw gives a top-level scalar as
 * text and answers an empty string for the missing, nested and malformed cases here, so its
 * callers cannot tell these from an empty value. parse_plist gives the whole tree, or an error
 * text that says what went wrong.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/plist.hpp"
#include "support/scoped_env.hpp"

namespace {

// Adds the XML header and the root element, so a case spells out only the part it is about.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

struct ExtractCase {
    const char* name;
    std::string file;
    const char* key;
    const char* expected;
};

TEST(PlistExtractRaw, ReadsTopLevelScalarsAsText) {
    const std::string info = plist(
        "<dict>\n"
        "  <!-- a comment between entries -->\n"
        "  <key>CFBundleIdentifier</key>\n  <string> com.orvane.app\n</string>\n"
        "  <key>CFBundleShortVersionString</key><string>2.7.45</string>\n"
        "  <key>Count</key><integer> 12 </integer>\n"
        "  <key>Ratio</key><real>1.5</real>\n"
        "  <key>Flag</key><true/>\n"
        "  <key>Off</key><false></false>\n"
        "  <key>Escaped</key><string>A &amp; B &lt;&#x43;&#68;&gt;</string>\n"
        "  <key>Raw</key><string><![CDATA[<b>&amp;</b>]]></string>\n"
        "  <key>Empty</key><string/>\n"
        "  <key>List</key><array><string>a</string></array>\n"
        "  <key>Nested</key><dict><key>Inner</key><string>x</string></dict>\n"
        "  <key>Twice</key><string>first</string>\n"
        "  <key>Twice</key><string>second</string>\n"
        "</dict>");

    // The first rows share one well-formed document; the later ones bring their own. In Escaped,
    // &#x43; is hexadecimal for C and &#68; decimal for D, which gives <CD>, while CDATA leaves
    // &amp; as it stands. A fault anywhere voids the whole file: with trailing garbage, K has a
    // proper value and still reads as empty.
    const ExtractCase cases[] = {
        {"string, trimmed", info, "CFBundleIdentifier", "com.orvane.app"},
        {"version", info, "CFBundleShortVersionString", "2.7.45"},
        {"integer", info, "Count", "12"},
        {"real", info, "Ratio", "1.5"},
        {"true", info, "Flag", "true"},
        {"false written long", info, "Off", "false"},
        {"entities", info, "Escaped", "A & B <CD>"},
        {"CDATA kept verbatim", info, "Raw", "<b>&amp;</b>"},
        {"empty string", info, "Empty", ""},
        {"array has no raw form", info, "List", ""},
        {"dictionary has no raw form", info, "Nested", ""},
        {"nested keys are not top level", info, "Inner", ""},
        {"repeated key: the last wins", info, "Twice", "second"},
        {"missing key", info, "Missing", ""},
        {"root is not a dictionary", plist("<array><string>x</string></array>"), "x", ""},
        {"unterminated string", plist("<dict><key>K</key><string>v</dict>"), "K", ""},
        {"unknown element", plist("<dict><key>K</key><blob>v</blob></dict>"), "K", ""},
        {"value without key", plist("<dict><string>v</string></dict>"), "K", ""},
        {"trailing garbage", plist("<dict><key>K</key><string>v</string></dict>") + "<x/>", "K", ""},
        {"bad entity", plist("<dict><key>K</key><string>&bogus;</string></dict>"), "K", ""},
        {"binary property list", "bplist00\xd1\x01\x02", "K", ""},
    };

    support::TempDir dir;
    for (const auto& c : cases) {
        auto file = dir.path() / "Info.plist";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the reader opens the file. The same path is overwritten for each row.
        std::ofstream(file, std::ios::binary) << c.file;
        EXPECT_EQ(platform::plist_extract_raw(file, c.key), c.expected) << c.name;
    }
    EXPECT_EQ(platform::plist_extract_raw(dir.path() / "missing.plist", "K"), "");
    // A folder opens but cannot be read: that is a missing value too, not an exception.
    EXPECT_EQ(platform::plist_extract_raw(dir.path(), "K"), "");
}

TEST(ParsePlist, KeepsStructureAndOrder) {
    auto parsed = platform::parse_plist(plist(
        "<dict><key>persistent-apps</key><array>"
        "<dict><key>tile-data</key><dict><key>file-label</key><string>Orvane</string></dict></dict>"
        "<dict/>"
        "</array><key>n</key><integer>15</integer></dict>"));
    ASSERT_TRUE(parsed) << parsed.error();
    const auto* apps = parsed->find("persistent-apps");
    ASSERT_NE(apps, nullptr);
    ASSERT_EQ(apps->items.size(), 2u);
    const auto* tile = apps->items[0].find("tile-data");
    // find() answers a null pointer for a missing key, so each result is asserted before it is
    // followed.
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(tile->find("file-label"), nullptr);
    EXPECT_EQ(tile->find("file-label")->text, "Orvane");
    // The bare <dict/> still counts as an item; dropping it would shift the positions of later
    // ones.
    EXPECT_TRUE(apps->items[1].entries.empty());
    // Entries keep the document's order, so n, written second, is at index 1.
    EXPECT_EQ(parsed->entries[1].first, "n");
}

TEST(ParsePlist, RefusesNestingDeepEnoughToExhaustTheStack) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<array>";
    auto parsed = platform::parse_plist(plist(deep));
    ASSERT_FALSE(parsed);
    // The tags are never closed, so the input is malformed in any case. Looking for this text
    // shows that the depth limit stopped the parser, not the missing end tags.
    EXPECT_NE(parsed.error().find("nested too deeply"), std::string::npos);
}

}  // namespace
