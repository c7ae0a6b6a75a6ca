/*
 * Checks how a helper finds its tool path and resources, depending on whether it runs from the
 * build folder or from a copy elsewhere. A probe executable is run in both places and reports what
 * it found as JSON. The folder comparison is also tested directly.
 */
#include "runner/build_folder.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process/process.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;

// Parses with exceptions off, so malformed output gives a discarded value instead of a throw; a
// failed launch gives a null one.
nlohmann::json probe(const fs::path& executable) {
    auto ran = process::run({executable, {}, std::nullopt});
    EXPECT_TRUE(ran.ok()) << (ran.ok() ? "" : ran.error());
    if (!ran.ok()) return {};
    EXPECT_TRUE(ran->status.success()) << ran->err;
    return nlohmann::json::parse(ran->out, nullptr, false);
}

TEST(DevelopmentPaths, OnlyTheBuildsOwnExecutableReachesIntoTheBuildAndTheCheckout) {
    // A value in OV_ROOT could decide the root, so it is cleared to let the executable's location
    // decide.
    support::ScopedEnv root("OV_ROOT", std::nullopt);
    const fs::path built = fs::path(ORVANE_BIN_DIR) / "helper-env-probe";

    auto in_build = probe(built);
    EXPECT_EQ(in_build["from_build"], true);
    EXPECT_TRUE(in_build["path"].get<std::string>().starts_with(std::string(ORVANE_BIN_DIR) + ":")) << in_build;
    EXPECT_EQ(in_build["root"], std::string(ORVANE_SOURCE_DIR) + "/resources");

    // The same executable installed elsewhere, in an application folder without scripts yet.
    support::TempDir install;
    fs::path macos = install.path() / "Orvane.app/Contents/MacOS";
    fs::create_directories(macos);
    fs::copy_file(built, macos / "helper-env-probe");
    auto installed = probe(macos / "helper-env-probe");
    const std::string path = installed["path"].get<std::string>();
    EXPECT_EQ(installed["from_build"], false);
    EXPECT_TRUE(path.starts_with(macos.string() + ":")) << path;
    EXPECT_EQ(path.find(ORVANE_BIN_DIR), std::string::npos) << path;
    // The Resources folder is never created here, so the root follows from the location alone.
    EXPECT_EQ(installed["root"], (install.path() / "Orvane.app/Contents/Resources").string());
}

TEST(DevelopmentPaths, FoldersCompareResolvedAndMissingOnesNeverMatch) {
    support::TempDir dir;
    fs::create_directories(dir.path() / "bin");
    fs::create_directory_symlink(dir.path() / "bin", dir.path() / "link");
    EXPECT_TRUE(runner::same_folder(dir.path() / "link", dir.path() / "bin"));
    EXPECT_TRUE(runner::same_folder(dir.path() / "bin/../bin", dir.path() / "bin"));
    EXPECT_FALSE(runner::same_folder(dir.path(), dir.path() / "bin"));
    // Equal paths are not enough: a folder that does not exist does not even match itself.
    EXPECT_FALSE(runner::same_folder(dir.path() / "gone", dir.path() / "gone"));
    EXPECT_FALSE(runner::same_folder({}, {}));
}

}  // namespace
