#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bundle_fixture.hpp"
#include "startup/bundle_versioning.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using bundle_fixture::make_bundle;
using ::testing::ElementsAre;

constexpr const char* kId = "com.orvane.translator";

struct Run {
    startup::VersioningOutcome outcome;
    std::vector<std::string> log;
};

startup::VersioningInput input_for(const fs::path& exe, const fs::path& home) {
    fs::create_directories(home);
    startup::VersioningInput input;
    input.executable = exe;
    input.home = home.string();
    input.pid = 4242;
    input.version = "2.7.45";
    return input;
}

Run run(const startup::VersioningInput& input) {
    Run r;
    r.outcome = startup::keep_versioned_name(input, [&r](const std::string& m) { r.log.push_back(m); });
    return r;
}

TEST(BundleOf, OnlyAnExecutableInContentsMacOSOfAnAppFolderHasABundle) {
    const struct {
        const char* exe;
        std::optional<const char*> bundle;
    } cases[] = {
        {"/Applications/Orvane.app/Contents/MacOS/orvane", "/Applications/Orvane.app"},
        {"/x/Orvane 2.7.45.app/Contents/MacOS/orvane", "/x/Orvane 2.7.45.app"},
        {"/x/Foo.app/build/bin/orvane", std::nullopt},
        {"/x/Foo.app/Contents/orvane", std::nullopt},
        {"/x/Foo.App/Contents/MacOS/orvane", std::nullopt},
        {"/x/Foo.apps/Contents/MacOS/orvane", std::nullopt},
        {"/x/.app/Contents/MacOS/orvane", std::nullopt},
        {"/usr/bin/orvane", std::nullopt},
        {"/orvane", std::nullopt},
    };
    for (const auto& c : cases) {
        auto found = startup::bundle_of(c.exe);
        if (c.bundle) {
            ASSERT_TRUE(found) << c.exe;
            EXPECT_EQ(*found, fs::path(*c.bundle)) << c.exe;
        } else {
            EXPECT_FALSE(found) << c.exe;
        }
    }
}

TEST(KeepVersionedName, RenamesTheBundleAndAsksForARelaunchFromTheNewPath) {
    support::TempDir dir;
    auto exe = make_bundle(dir.path() / "Orvane.app", kId, "2.7.45");
    auto target = dir.path() / "Orvane 2.7.45.app";

    auto r = run(input_for(exe, dir.path() / "home"));

    EXPECT_TRUE(r.outcome.renamed);
    EXPECT_EQ(r.outcome.relaunch_executable, target / "Contents/MacOS/orvane");
    EXPECT_TRUE(fs::exists(target / "Contents/Info.plist"));
    EXPECT_FALSE(fs::exists(dir.path() / "Orvane.app"));
    EXPECT_THAT(r.log, ElementsAre("versioned name: " + (dir.path() / "Orvane.app").string() + " -> " +
                                       target.string(),
                                   "versioned name: no bundled Python, Dock left as is"));
}

TEST(KeepVersionedName, AnExistingTargetKeepsTheCurrentNameAndTheScanStillRuns) {
    support::TempDir dir;
    // Neither the running bundle nor the target is a candidate for the Trash, whatever version
    // their Info.plist claims.
    auto exe = make_bundle(dir.path() / "Orvane.app", kId, "2.7.44");
    make_bundle(dir.path() / "Orvane 2.7.45.app", kId, "2.7.44");
    make_bundle(dir.path() / "Orvane 2.7.app", kId, "2.7");

    auto r = run(input_for(exe, dir.path() / "home"));

    EXPECT_FALSE(r.outcome.renamed);
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane.app"));
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane 2.7.45.app"));
    EXPECT_TRUE(fs::exists(dir.path() / "home/.Trash/Orvane 2.7.app 4242/Contents/Info.plist"));
    EXPECT_THAT(r.log, ElementsAre("versioned name: " + (dir.path() / "Orvane 2.7.45.app").string() +
                                       " already exists, left " + (dir.path() / "Orvane.app").string() + " as is",
                                   "versioned name: older copy Orvane 2.7.app moved to the Trash",
                                   "versioned name: no bundled Python, Dock left as is"));
}

TEST(KeepVersionedName, AFailedRenameIsLoggedAndNothingRelaunches) {
    support::TempDir dir;
    auto exe = make_bundle(dir.path() / "Orvane.app", kId, "2.7.45");
    // A link to nothing: the target's metadata cannot be read, and a folder cannot replace a link.
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "Orvane 2.7.45.app");

    auto r = run(input_for(exe, dir.path() / "home"));

    EXPECT_FALSE(r.outcome.renamed);
    EXPECT_TRUE(fs::exists(exe));
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_THAT(r.log[0], ::testing::StartsWith("versioned name: rename " + (dir.path() / "Orvane.app").string() +
                                                " failed: "));
}

TEST(KeepVersionedName, MovesOnlyOlderCopiesOfTheSameApplicationToTheTrash) {
    const struct {
        const char* name;
        const char* id;
        const char* version;
        bool trashed;
    } siblings[] = {
        {"Orvane 2.7.app", kId, "2.7", true},
        {"Orvane 2.7.44.app", kId, "2.7.44", true},
        {"Orvane beta.app", kId, "2.beta", true},
        {"Orvane old.app", kId, "", true},
        {"Orvane copy.app", kId, "2.7.45", false},
        {"Orvane 2.8.app", kId, "2.8", false},
        {"Orvane other.app", "com.example.other", "1.0", false},
        {"Orvane prefix.app", "com.orvane.translator.helper", "1.0", false},
        {"Translator 1.0.app", kId, "1.0", false},
        {"Orvane 1.0.apps", kId, "1.0", false},
    };
    support::TempDir dir;
    auto exe = make_bundle(dir.path() / "Orvane 2.7.45.app", kId, "2.7.45");
    for (const auto& s : siblings) make_bundle(dir.path() / s.name, s.id, s.version);

    auto r = run(input_for(exe, dir.path() / "home"));

    EXPECT_FALSE(r.outcome.renamed);
    for (const auto& s : siblings) {
        auto in_trash = dir.path() / "home/.Trash" / (std::string(s.name) + " 4242");
        EXPECT_EQ(fs::exists(in_trash / "Contents/Info.plist"), s.trashed) << s.name;
        EXPECT_EQ(fs::exists(dir.path() / s.name), !s.trashed) << s.name;
        bool logged = std::find(r.log.begin(), r.log.end(),
                                std::string("versioned name: older copy ") + s.name + " moved to the Trash") !=
                      r.log.end();
        EXPECT_EQ(logged, s.trashed) << s.name;
    }
    EXPECT_TRUE(fs::exists(exe));
    EXPECT_EQ(r.log.back(), "versioned name: no bundled Python, Dock left as is");
}

TEST(KeepVersionedName, SkipsEverythingOutsideAWritableInstalledBundle) {
    const struct {
        const char* name;
        const char* folder;  // relative to the temporary folder
        bool no_rename;
        bool exe_known;
        const char* exe_override;  // a path that need not exist
    } cases[] = {
        {"OV_NO_RENAME set", "apps", true, true, nullptr},
        {"executable path unknown", "apps", false, false, nullptr},
        {"translocated copy", "AppTranslocation/ABCD/d", false, true, nullptr},
        {"mounted volume", "apps", false, true, "/Volumes/Orvane/Orvane.app/Contents/MacOS/orvane"},
        {"not inside a bundle", "apps", false, true, "*build/bin/orvane"},
    };
    for (const auto& c : cases) {
        support::TempDir dir;
        auto folder = dir.path() / c.folder;
        auto exe = make_bundle(folder / "Orvane.app", kId, "2.7.45");
        make_bundle(folder / "Orvane 2.7.app", kId, "2.7");
        auto input = input_for(exe, dir.path() / "home");
        input.no_rename = c.no_rename;
        if (!c.exe_known) input.executable.reset();
        if (c.exe_override) {
            std::string override = c.exe_override;
            input.executable = override.starts_with("*") ? folder / "Orvane.app" / override.substr(1) : fs::path(override);
        }

        auto r = run(input);

        EXPECT_FALSE(r.outcome.renamed) << c.name;
        EXPECT_TRUE(r.log.empty()) << c.name;
        EXPECT_TRUE(fs::exists(folder / "Orvane.app")) << c.name;
        EXPECT_TRUE(fs::exists(folder / "Orvane 2.7.app")) << c.name;
        EXPECT_FALSE(fs::exists(dir.path() / "home/.Trash")) << c.name;
    }
}

TEST(KeepVersionedName, AnUnreadableOwnIdentifierSkipsTheScan) {
    support::TempDir dir;
    auto exe = make_bundle(dir.path() / "Orvane 2.7.45.app", "", "2.7.45");
    make_bundle(dir.path() / "Orvane 2.7.app", "", "2.7");
    fs::create_directories(dir.path() / "Orvane 1.0.app");

    auto r = run(input_for(exe, dir.path() / "home"));

    EXPECT_TRUE(r.log.empty());
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane 2.7.app"));
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane 1.0.app"));
}

TEST(KeepVersionedName, WithoutHomeNothingGoesToARelativeTrash) {
    support::TempDir dir;
    auto exe = make_bundle(dir.path() / "Orvane 2.7.45.app", kId, "2.7.45");
    make_bundle(dir.path() / "Orvane 2.7.app", kId, "2.7");
    const bool trash_was_here = fs::exists(".Trash");
    auto input = input_for(exe, dir.path() / "home");
    input.home.reset();

    auto r = run(input);

    EXPECT_TRUE(r.log.empty());
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane 2.7.app"));
    EXPECT_EQ(fs::exists(".Trash"), trash_was_here);
}

TEST(KeepVersionedName, ACopyThatCannotBeTrashedIsLoggedAndLeftInPlace) {
    support::TempDir dir;
    auto exe = make_bundle(dir.path() / "Orvane 2.7.45.app", kId, "2.7.45");
    make_bundle(dir.path() / "Orvane 2.7.app", kId, "2.7");
    auto input = input_for(exe, dir.path() / "home");
    std::ofstream(dir.path() / "home/.Trash") << "not a folder";

    auto r = run(input);

    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_THAT(r.log[0], ::testing::StartsWith("versioned name: could not trash Orvane 2.7.app: "));
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane 2.7.app"));
}

TEST(VersioningInputFromProcess, ReadsTheEnvironment) {
    support::ScopedEnv no_rename("OV_NO_RENAME", "");
    support::ScopedEnv home("HOME", std::nullopt);
    auto input = startup::versioning_input_from_process("2.7.45");
    EXPECT_TRUE(input.no_rename);
    EXPECT_FALSE(input.home);
    ASSERT_TRUE(input.executable);
    EXPECT_EQ(input.executable->filename(), "app_tests");

    no_rename.set(std::nullopt);
    home.set("/home/someone");
    input = startup::versioning_input_from_process("2.7.45");
    EXPECT_FALSE(input.no_rename);
    EXPECT_EQ(input.home, "/home/someone");

    home.set("");
    EXPECT_FALSE(startup::versioning_input_from_process("2.7.45").home);
}

}  // namespace
