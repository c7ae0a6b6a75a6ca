/*
 * Checks where the on-device helper is looked for. The first test lays out files in a temporary
 * folder and hands ane::find_helper the executable's folder and PATH as arguments, so the real
 * environment plays no part. The second calls ane::helper_path, which works these out for the
 * running process, and needs ov-ane built in ORVANE_BIN_DIR.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "ane/ane.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, since ofstream makes only the file. The file gets no execute
// permission, so the cases that find one show that the search does not ask for it.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
}

config::Ane with_helper(std::string helper) {
    config::Ane settings;
    settings.helper = std::move(helper);
    return settings;
}

TEST(HelperPath, SearchesInItsFixedOrder) {
    support::TempDir dir;
    const fs::path root = dir.path();
    // bin/ov-ane beside the executable; app/Contents/MacOS has only ../Resources/ov-ane;
    // p1 is empty; p2 and p3 hold one each.
    touch(root / "bin/ov-ane");
    touch(root / "app/Contents/Resources/ov-ane");
    fs::create_directories(root / "app/Contents/MacOS");
    fs::create_directories(root / "p1");
    touch(root / "p2/ov-ane");
    touch(root / "p3/ov-ane");
    touch(root / "configured helper");
    // The link exists but its target does not, so a check that looked only at the link would
    // accept it.
    fs::create_symlink(root / "nowhere", root / "dangling");
    // This folder does hold a helper, reachable from the current directory. The case using it
    // expects nothing, which shows that the entry was skipped and not just searched in vain.
    const std::string relative = fs::relative(root / "p2").string();

    struct Case {
        std::string name;
        std::string helper;
        std::optional<fs::path> folder;
        std::optional<std::string> path;
        std::optional<fs::path> found;
    };
    // An empty p1 shows that the search moves on, and a helper in both p2 and p3 shows that it
    // stops at the first hit.
    const std::string path = (root / "p1").string() + ":" + (root / "p2").string() + ":" + (root / "p3").string();
    const std::vector<Case> cases = {
        {"configured, trimmed", "  " + (root / "configured helper").string() + "\n", root / "bin", path,
         root / "configured helper"},
        {"configured but missing: no search", (root / "missing").string(), root / "bin", path, std::nullopt},
        {"configured dangling link", (root / "dangling").string(), root / "bin", path, std::nullopt},
        {"beside the executable", " ", root / "bin", path, root / "bin/ov-ane"},
        {"in the bundle's Resources", "", root / "app/Contents/MacOS", path,
         root / "app/Contents/MacOS/../Resources/ov-ane"},
        {"first PATH folder that has it", "", root / "p1", path, root / "p2/ov-ane"},
        {"no executable folder", "", std::nullopt, path, root / "p2/ov-ane"},
        {"relative and empty PATH entries are skipped", "", std::nullopt, "::" + relative, std::nullopt},
        {"no PATH", "", root / "p1", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto found = ane::find_helper(with_helper(c.helper), c.folder,
                                      c.path ? std::optional<std::string_view>(*c.path) : std::nullopt);
        // Paths compare by spelling here, so the bundle case expects "MacOS/../Resources"
        // unresolved.
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST(HelperPath, FindsTheHelperBesideTheRunningExecutable) {
    const fs::path beside = fs::path(ORVANE_BIN_DIR) / "ov-ane";
    ASSERT_TRUE(fs::exists(beside)) << "build ov-ane first";
    // With PATH gone, a helper installed elsewhere on the machine cannot satisfy the test.
    support::ScopedEnv no_path("PATH", std::nullopt);
    auto found = ane::helper_path(with_helper(""));
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(fs::equivalent(*found, beside)) << *found;
    // A configured path that does not exist wins over the one beside the executable.
    EXPECT_EQ(ane::helper_path(with_helper("/nonexistent/ov-ane")), std::nullopt);
}

}  // namespace
