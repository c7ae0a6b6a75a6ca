/*
 * Runs the Dock repointing against property lists built in a temporary directory, which the
 * variable OV_UPDATE_TEST_DOCK_PLIST names in place of a real one. The helpers write a list of
 * tiles as XML and read it back through the platform's parser, so results are compared field by
 * field. The variable has to be set before the call under test, and the fixture must be written
 * and closed by then, except where its absence is the point. Most checks call repoint_dock
 * directly; the last one reaches it through keep_versioned_name.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bundle_fixture.hpp"
#include "platform/plist.hpp"
#include "startup/bundle_versioning.hpp"
#include "startup/dock.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using bundle_fixture::make_bundle;
using ::testing::ElementsAre;

// The url argument goes in as a ready-made plist element, so a caller can also pass something that
// is not a string, such as an integer. The URL type starts at 0 and a repointed item ends up with
// 15, which lets the tests tell touched tiles from untouched ones.
std::string tile(const std::string& url, const std::string& label, bool with_book = false) {
    return "<dict><key>tile-data</key><dict>"
           "<key>file-data</key><dict><key>_CFURLString</key>" + url +
           "<key>_CFURLStringType</key><integer>0</integer></dict>"
           "<key>file-label</key><string>" + label + "</string>" +
           (with_book ? "<key>book</key><data>AAEC</data>" : "") +
           "</dict><key>tile-type</key><string>file-tile</string></dict>";
}

// The tilesize key after the array gives the list content besides the tiles.
std::string dock_plist(const std::vector<std::string>& tiles) {
    std::string body;
    for (const auto& t : tiles) body += t;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>"
           "<key>persistent-apps</key><array>" + body + "</array>"
           "<key>tilesize</key><integer>48</integer></dict>\n</plist>\n";
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Tile {
    std::string url;
    std::string label;
    std::string type;
    bool has_book;
};

// A parse failure is recorded with EXPECT because ASSERT cannot be used in a function that returns
// a value. The empty result then keeps the caller from reading a missing tree.
std::vector<Tile> tiles_of(const fs::path& fixture) {
    auto parsed = platform::parse_plist(read(fixture));
    EXPECT_TRUE(parsed) << parsed.error();
    std::vector<Tile> out;
    if (!parsed) return out;
    for (const auto& item : parsed->find("persistent-apps")->items) {
        const auto* t = item.find("tile-data");
        const auto* file = t->find("file-data");
        const auto* url = file->find("_CFURLString");
        // The text is taken whatever the element's type, so an integer URL reads as "7".
        out.push_back({url ? url->text : "", t->find("file-label")->text, file->find("_CFURLStringType")->text,
                       t->find("book") != nullptr});
    }
    return out;
}

// Encodes blanks only, which covers the bundle names used here: "Orvane 2.7.app" becomes
// "Orvane%202.7.app".
std::string file_url(const fs::path& p) {
    std::string out = "file://";
    for (char c : p.string()) out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

std::string s(const std::string& text) { return "<string>" + text + "</string>"; }

// Handed over through std::ref, so the lines land in this object and not in a copy of it.
struct DockRun {
    std::vector<std::string> log;
    void operator()(const std::string& m) { log.push_back(m); }
};

// Covers the ways a tile can name a bundle: a file URL, one through a symbolic link, one with
// localhost as host, and a plain absolute path. Tiles with another host, a relative path, a value
// that is not a string or another application must come back unchanged.
TEST(RepointDock, RewritesMatchingItemsOfTheFixtureInPlace) {
    support::TempDir dir;
    auto apps = dir.path() / "apps";
    auto current = apps / "Orvane 2.7.45.app";
    make_bundle(current, "com.orvane.translator", "2.7.45", true);
    auto old_bundle = apps / "Orvane.app";
    // Neither this path nor old_bundle is created on disk, so matching has to work for bundles
    // that are already gone. The tile that goes through the link still has a real parent folder to
    // resolve.
    auto trashed_from = apps / "Orvane 2.7.app";
    auto trashed_to = dir.path() / "home/.Trash/Orvane 2.7.app 77";
    fs::create_directories(trashed_to);
    fs::create_symlink(apps, dir.path() / "link");

    auto fixture = dir.path() / "prefs/com.apple.dock.plist";
    fs::create_directories(fixture.parent_path());
    std::ofstream(fixture) << dock_plist({
        tile(s(file_url(old_bundle) + "/"), "Orvane", true),
        tile(s(file_url(dir.path() / "link/Orvane 2.7.app") + "/"), "Orvane 2.7"),
        tile(s("file://localhost" + file_url(current).substr(7) + "/"), "Orvane"),
        tile(s(file_url(current) + "/"), "Orvane 2.7.45"),
        tile(s("file://elsewhere" + old_bundle.string() + "/"), "Orvane"),
        tile(s(old_bundle.string()), "Orvane"),
        tile(s("Orvane.app"), "Orvane"),
        tile("<integer>7</integer>", "Orvane"),
        tile(s("file:///Applications/Mail.app/"), "Mail"),
    });
    support::ScopedEnv env("OV_UPDATE_TEST_DOCK_PLIST", fixture.string());

    DockRun log;
    startup::repoint_dock(current, {old_bundle, trashed_from, trashed_to}, std::ref(log));

    // Four of the nine tiles count: the first three and the plain absolute path. The third already
    // has the right path and is counted for its stale label, while the fourth has both right and
    // is not.
    ASSERT_THAT(log.log, ElementsAre("versioned name: Dock items repointed: 4"));
    const std::string new_url = file_url(current) + "/";
    auto tiles = tiles_of(fixture);
    // Must hold before the loop, which indexes the nine expected rows by the tile's position.
    ASSERT_EQ(tiles.size(), 9u);
    const struct {
        const char* why;
        std::string url;
        std::string label;
        const char* type;
    } expected[] = {
        {"old path, book removed", new_url, "Orvane 2.7.45", "15"},
        {"old path through a symbolic link", new_url, "Orvane 2.7.45", "15"},
        {"current path with a stale label", new_url, "Orvane 2.7.45", "15"},
        {"current path, label already right", new_url, "Orvane 2.7.45", "0"},
        {"another host", "file://elsewhere" + old_bundle.string() + "/", "Orvane", "0"},
        {"plain absolute path", new_url, "Orvane 2.7.45", "15"},
        {"relative path", "Orvane.app", "Orvane", "0"},
        {"not a string", "7", "Orvane", "0"},
        {"another application", "file:///Applications/Mail.app/", "Mail", "0"},
    };
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].url, expected[i].url) << expected[i].why;
        EXPECT_EQ(tiles[i].label, expected[i].label) << expected[i].why;
        EXPECT_EQ(tiles[i].type, expected[i].type) << expected[i].why;
        EXPECT_FALSE(tiles[i].has_book) << expected[i].why;
    }
    // The fixture has the prefs folder to itself, so a temporary file left behind by the rewrite
    // would show up in this listing.
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(fixture.parent_path())) left.push_back(e.path());
    EXPECT_THAT(left, ElementsAre(fixture));
}

TEST(RepointDock, WithoutMatchesTheFixtureIsNotRewritten) {
    support::TempDir dir;
    auto current = dir.path() / "Orvane 2.7.45.app";
    make_bundle(current, "com.orvane.translator", "2.7.45", true);
    auto fixture = dir.path() / "dock.plist";
    const std::string original = dock_plist({tile(s("file:///Applications/Mail.app/"), "Mail")});
    std::ofstream(fixture) << original;
    support::ScopedEnv env("OV_UPDATE_TEST_DOCK_PLIST", fixture.string());

    DockRun log;
    startup::repoint_dock(current, {dir.path() / "Orvane.app"}, std::ref(log));

    EXPECT_THAT(log.log, ElementsAre("versioned name: Dock items repointed: 0"));
    // Compares the raw text and not the parsed tiles, so a rewrite that only changed the layout
    // would be noticed too.
    EXPECT_EQ(read(fixture), original);
}

// The failure reaches the caller as a single log line holding the exit status and the script's
// last error text.
TEST(RepointDock, ReportsAFailingScriptWithItsStatusAndErrorText) {
    support::TempDir dir;
    auto current = dir.path() / "Orvane 2.7.45.app";
    make_bundle(current, "com.orvane.translator", "2.7.45", true);
    support::ScopedEnv env("OV_UPDATE_TEST_DOCK_PLIST", (dir.path() / "missing.plist").string());

    DockRun log;
    startup::repoint_dock(current, {dir.path() / "Orvane.app"}, std::ref(log));

    ASSERT_EQ(log.log.size(), 1u);
    EXPECT_THAT(log.log[0], ::testing::StartsWith("versioned name: Dock not repointed: exit status: 1 "));
    EXPECT_THAT(log.log[0], ::testing::EndsWith("No such file or directory: '" + (dir.path() / "missing.plist").string() + "'"));
}

// The bundle running as "Orvane.app" is version 2.7.45 and gets renamed, and the 2.7 copy beside
// it is cleared away. Both tiles must then lead to "Orvane 2.7.45.app".
TEST(KeepVersionedName, RepointsTheDockAfterARenameAndATrashedCopy) {
    support::TempDir dir;
    auto apps = dir.path() / "apps";
    auto exe = make_bundle(apps / "Orvane.app", "com.orvane.translator", "2.7.45", true);
    make_bundle(apps / "Orvane 2.7.app", "com.orvane.translator", "2.7");
    auto fixture = dir.path() / "dock.plist";
    std::ofstream(fixture) << dock_plist({tile(s(file_url(apps / "Orvane.app") + "/"), "Orvane"),
                                          tile(s(file_url(apps / "Orvane 2.7.app") + "/"), "Orvane 2.7")});
    support::ScopedEnv env("OV_UPDATE_TEST_DOCK_PLIST", fixture.string());

    startup::VersioningInput input;
    input.executable = exe;
    // A home inside the temporary directory keeps the run out of the user's own folders.
    input.home = (dir.path() / "home").string();
    fs::create_directories(*input.home);
    input.pid = 9;
    input.version = "2.7.45";
    std::vector<std::string> log;
    auto outcome = startup::keep_versioned_name(input, [&log](const std::string& m) { log.push_back(m); });

    EXPECT_TRUE(outcome.renamed);
    // The size is asserted first because the next line reads the third entry, where the Dock's
    // result is logged.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "versioned name: Dock items repointed: 2");
    for (const auto& t : tiles_of(fixture)) EXPECT_EQ(t.url, file_url(apps / "Orvane 2.7.45.app") + "/");
}

}  // namespace
