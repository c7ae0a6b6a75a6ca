/*
 * Exercises the start-up step that puts the version into the application bundle's name, moves
 * older copies to a Trash and repoints desktop entries. Most tests redirect the home and data
 * folders with DesktopTrash, lay out bundles with make_bundle, fill the input with input_for and
 * hand it to run, which gathers the log beside the outcome. They then compare outcome, log and the
 * files on disk, since a step wrongly taken or skipped shows in at least one of them. The
 * remaining tests cover finding the bundle of an executable and reading the input from the
 * environment.
 */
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
#include "util/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using bundle_fixture::make_bundle;
using ::testing::ElementsAre;

// The identifier of the running bundle. Siblings need exactly this one to count as copies of the
// same application.
constexpr const char* kId = "com.orvane.translator";

struct Run {
    startup::VersioningOutcome outcome;
    std::vector<std::string> log;
};

// Input for a run as version 2.7.45, which makes "Orvane 2.7.45.app" the wanted name whatever the
// bundle's Info.plist says. The home folder is created but the applications folder is not, so
// tests without launchers expect a count of 0 repointed entries.
startup::VersioningInput input_for(const fs::path& exe, const fs::path& home) {
    fs::create_directories(home);
    startup::VersioningInput input;
    input.executable = exe;
    input.home = home.string();
    input.applications = home / ".local/share/applications";
    // Fixed, because the name given to a copy in the home Trash ends with it: "Orvane 2.7.app
    // 4242".
    input.pid = 4242;
    input.version = "2.7.45";
    return input;
}

// The desktop's Trash follows HOME and XDG_DATA_HOME, which GIO reads once per process: each
// test sets them before its first trash (every test runs in a process of its own).
class DesktopTrash {
public:
    // Works out where the Trash will be without creating it, so exists() tells whether anything
    // made one. Pass a data path that is a regular file to make the desktop's Trash refuse.
    explicit DesktopTrash(const fs::path& home, std::optional<fs::path> data = std::nullopt)
        : home_("HOME", home.string()),
          data_("XDG_DATA_HOME", data.value_or(home / ".local/share").string()),
          trash_(data.value_or(home / ".local/share") / "Trash") {
        // Tests write files straight into the home folder after this, before input_for is called.
        fs::create_directories(home);
    }
    // The freedesktop layout: the item itself lies under files, and a record of the same name plus
    // ".trashinfo" under info. An item keeps its name only while that name is free, which holds
    // here as each test starts with an empty Trash.
    fs::path files(const std::string& name) const { return trash_ / "files" / name; }
    fs::path info(const std::string& name) const { return trash_ / "info" / (name + ".trashinfo"); }
    bool exists() const { return fs::exists(trash_); }

private:
    support::ScopedEnv home_;
    support::ScopedEnv data_;
    fs::path trash_;
};

// The logger refers to the local r, so it may be called only while keep_versioned_name is running.
Run run(const startup::VersioningInput& input) {
    Run r;
    r.outcome = startup::keep_versioned_name(input, [&r](const std::string& m) { r.log.push_back(m); });
    return r;
}

// Pure path checks: none of these files has to exist. The suffix is compared with its case, so
// ".App" fails, as does ".apps"; a folder called just ".app" has no name before the suffix; and
// "/orvane" has too few parents to look at.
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
    DesktopTrash trash(dir.path() / "home");
    auto exe = make_bundle(dir.path() / "Orvane.app", kId, "2.7.45");
    auto target = dir.path() / "Orvane 2.7.45.app";

    auto r = run(input_for(exe, dir.path() / "home"));

    EXPECT_TRUE(r.outcome.renamed);
    // The old path is gone after the rename, so a relaunch has to use the path inside the new
    // folder.
    EXPECT_EQ(r.outcome.relaunch_executable, target / "Contents/MacOS/orvane");
    EXPECT_TRUE(fs::exists(target / "Contents/Info.plist"));
    EXPECT_FALSE(fs::exists(dir.path() / "Orvane.app"));
    EXPECT_THAT(r.log, ElementsAre("versioned name: " + (dir.path() / "Orvane.app").string() + " -> " +
                                       target.string(),
                                   "versioned name: desktop entries repointed: 0"));
}

TEST(KeepVersionedName, AnExistingTargetKeepsTheCurrentNameAndTheScanStillRuns) {
    support::TempDir dir;
    DesktopTrash trash(dir.path() / "home");
    // Neither the running bundle nor the target is a candidate for the Trash, whatever version
    // their Info.plist claims.
    auto exe = make_bundle(dir.path() / "Orvane.app", kId, "2.7.44");
    make_bundle(dir.path() / "Orvane 2.7.45.app", kId, "2.7.44");
    // A true candidate beside the two exempt folders: its move to the Trash is the proof that the
    // scan went on without a rename.
    make_bundle(dir.path() / "Orvane 2.7.app", kId, "2.7");

    auto r = run(input_for(exe, dir.path() / "home"));

    EXPECT_FALSE(r.outcome.renamed);
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane.app"));
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane 2.7.45.app"));
    EXPECT_TRUE(fs::exists(trash.files("Orvane 2.7.app") / "Contents/Info.plist"));
    EXPECT_THAT(r.log, ElementsAre("versioned name: " + (dir.path() / "Orvane 2.7.45.app").string() +
                                       " already exists, left " + (dir.path() / "Orvane.app").string() + " as is",
                                   "versioned name: older copy Orvane 2.7.app moved to the Trash",
                                   "versioned name: desktop entries repointed: 0"));
}

TEST(KeepVersionedName, AFailedRenameIsLoggedAndNothingRelaunches) {
    support::TempDir dir;
    auto exe = make_bundle(dir.path() / "Orvane.app", kId, "2.7.45");
    // A link to nothing: the target's metadata cannot be read, and a folder cannot replace a link.
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "Orvane 2.7.45.app");

    auto r = run(input_for(exe, dir.path() / "home"));

    EXPECT_FALSE(r.outcome.renamed);
    EXPECT_TRUE(fs::exists(exe));
    // One line only: after a failed rename neither the scan nor the repointing reports anything.
    // The rest of the message is the system's wording, so just its beginning is compared.
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_THAT(r.log[0], ::testing::StartsWith("versioned name: rename " + (dir.path() / "Orvane.app").string() +
                                                " failed: "));
}

// A sibling goes only if its name, suffix, identifier and version all qualify, and the rows that
// stay each miss one of these. Versions compare part by part against 2.7.45: "2.7" is lower for
// want of a third part, "2.beta" and an empty version count as older, an equal version stays, and
// 2.8 stays because 8 is above 7.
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
    DesktopTrash trash(dir.path() / "home");
    // Already carries the wanted name, so no rename takes place and the log holds the scan's lines
    // and the closing count.
    auto exe = make_bundle(dir.path() / "Orvane 2.7.45.app", kId, "2.7.45");
    for (const auto& s : siblings) make_bundle(dir.path() / s.name, s.id, s.version);

    auto r = run(input_for(exe, dir.path() / "home"));

    EXPECT_FALSE(r.outcome.renamed);
    for (const auto& s : siblings) {
        EXPECT_EQ(fs::exists(trash.files(s.name) / "Contents/Info.plist"), s.trashed) << s.name;
        // The Trash records where each copy came from, so the file manager can put it back.
        if (s.trashed) {
            auto info = util::read_file(trash.info(s.name));
            ASSERT_TRUE(info) << s.name;
            EXPECT_THAT(*info, ::testing::HasSubstr("[Trash Info]")) << s.name;
            EXPECT_THAT(*info, ::testing::HasSubstr("DeletionDate=")) << s.name;
            // The path is written percent-encoded: the blank of "Orvane 2.7.app" as %20.
            EXPECT_THAT(*info, ::testing::HasSubstr("/Orvane%20")) << s.name;
        }
        EXPECT_EQ(fs::exists(dir.path() / s.name), !s.trashed) << s.name;
        // Searched rather than compared as a list, because the order in which a folder's entries
        // are read is unspecified.
        bool logged = std::find(r.log.begin(), r.log.end(),
                                std::string("versioned name: older copy ") + s.name + " moved to the Trash") !=
                      r.log.end();
        EXPECT_EQ(logged, s.trashed) << s.name;
    }
    EXPECT_TRUE(fs::exists(exe));
    // The home Trash is the second choice and must not appear while the desktop's Trash accepts
    // the copies.
    EXPECT_FALSE(fs::exists(dir.path() / "home/.Trash"));
    EXPECT_EQ(r.log.back(), "versioned name: desktop entries repointed: 0");
}

// Each case has an older copy next to the bundle that a normal run would trash, so finding both
// folders untouched shows that the whole step was skipped, not just the rename.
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
        DesktopTrash trash(dir.path() / "home");
        auto folder = dir.path() / c.folder;
        auto exe = make_bundle(folder / "Orvane.app", kId, "2.7.45");
        make_bundle(folder / "Orvane 2.7.app", kId, "2.7");
        auto input = input_for(exe, dir.path() / "home");
        // Set directly in the input; how the environment variable leads to it is tested separately
        // below.
        input.no_rename = c.no_rename;
        if (!c.exe_known) input.executable.reset();
        if (c.exe_override) {
            std::string override = c.exe_override;
            // A leading "*" stands for the bundle's own folder: "*build/bin/orvane" becomes
            // "Orvane.app/build/bin/orvane" in the case's folder, a path under an .app but not in
            // Contents/MacOS. Other overrides are used as they are.
            input.executable = override.starts_with("*") ? folder / "Orvane.app" / override.substr(1) : fs::path(override);
        }

        auto r = run(input);

        EXPECT_FALSE(r.outcome.renamed) << c.name;
        // Not even the count of repointed entries is logged, so the launchers were not reported on
        // either.
        EXPECT_TRUE(r.log.empty()) << c.name;
        EXPECT_TRUE(fs::exists(folder / "Orvane.app")) << c.name;
        EXPECT_TRUE(fs::exists(folder / "Orvane 2.7.app")) << c.name;
        EXPECT_FALSE(fs::exists(dir.path() / "home/.Trash")) << c.name;
        EXPECT_FALSE(trash.exists()) << c.name;
    }
}

TEST(KeepVersionedName, AnUnreadableOwnIdentifierSkipsTheScan) {
    support::TempDir dir;
    DesktopTrash trash(dir.path() / "home");
    auto exe = make_bundle(dir.path() / "Orvane 2.7.45.app", "", "2.7.45");
    make_bundle(dir.path() / "Orvane 2.7.app", "", "2.7");
    // A folder with the right name but no Info.plist at all: it has no identifier to read either.
    fs::create_directories(dir.path() / "Orvane 1.0.app");

    auto r = run(input_for(exe, dir.path() / "home"));

    // With neither a rename nor a moved copy, the line counting repointed entries is absent too.
    EXPECT_TRUE(r.log.empty());
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane 2.7.app"));
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane 1.0.app"));
}

TEST(KeepVersionedName, WithoutHomeNothingGoesToARelativeTrash) {
    support::TempDir dir;
    DesktopTrash trash(dir.path() / "home");
    auto exe = make_bundle(dir.path() / "Orvane 2.7.45.app", kId, "2.7.45");
    make_bundle(dir.path() / "Orvane 2.7.app", kId, "2.7");
    // An empty home joined with ".Trash" would give a folder in the current directory. One may be
    // there already, so the test compares before and after instead of demanding that there is
    // none.
    const bool trash_was_here = fs::exists(".Trash");
    auto input = input_for(exe, dir.path() / "home");
    // Only the input loses its home; the HOME variable still points into the temporary folder, so
    // a move to the desktop's Trash would be seen below.
    input.home.reset();

    auto r = run(input);

    EXPECT_TRUE(r.log.empty());
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane 2.7.app"));
    EXPECT_EQ(fs::exists(".Trash"), trash_was_here);
    EXPECT_FALSE(trash.exists());
}

// A data folder that is a file: the desktop's Trash cannot be made there.
TEST(KeepVersionedName, WhereTheDesktopsTrashRefusesACopyItGoesToHomeTrash) {
    support::TempDir dir;
    DesktopTrash trash(dir.path() / "home", dir.path() / "home/data-file");
    // Must come after DesktopTrash, which creates the home folder this file is written to.
    std::ofstream(dir.path() / "home/data-file") << "not a folder";
    auto exe = make_bundle(dir.path() / "Orvane 2.7.45.app", kId, "2.7.45");
    make_bundle(dir.path() / "Orvane 2.7.app", kId, "2.7");

    auto r = run(input_for(exe, dir.path() / "home"));

    // The home Trash adds a blank and the process id to the name: "Orvane 2.7.app" and 4242 give
    // "Orvane 2.7.app 4242". The log line is the same as for the desktop's Trash.
    EXPECT_TRUE(fs::exists(dir.path() / "home/.Trash/Orvane 2.7.app 4242/Contents/Info.plist"));
    EXPECT_FALSE(fs::exists(dir.path() / "Orvane 2.7.app"));
    EXPECT_THAT(r.log, ElementsAre("versioned name: older copy Orvane 2.7.app moved to the Trash",
                                   "versioned name: desktop entries repointed: 0"));
}

// An older copy that is a link to a folder elsewhere: the home Trash takes the link, the folder
// stays, and only the entry naming the link is repointed.
TEST(KeepVersionedName, AnOlderCopyThatIsALinkMovesAsTheLinkAndOnlyItsEntriesAreRepointed) {
    support::TempDir dir;
    const fs::path home = dir.path() / "home";
    // The data folder is again a file, which forces the move into the home Trash.
    DesktopTrash trash(home, home / "data-file");
    std::ofstream(home / "data-file") << "not a folder";
    const fs::path apps = home / ".local/share/applications";
    fs::create_directories(apps);
    auto exe = make_bundle(dir.path() / "Orvane 2.7.45.app", kId, "2.7.45");
    // Lies one level further down, so the link is the only sibling of the running bundle with this
    // name.
    const fs::path elsewhere = dir.path() / "elsewhere/Orvane 2.7.app";
    make_bundle(elsewhere, kId, "2.7");
    fs::create_symlink(elsewhere, dir.path() / "Orvane 2.7.app");
    // This entry and the next lead to the same place on disk, once through the link and once
    // directly. Only the written path may decide, since resolving links would make both match.
    const std::string at_link = "[Desktop Entry]\nIcon=" + (dir.path() / "Orvane 2.7.app/i.png").string() + "\n";
    const std::string at_folder = "[Desktop Entry]\nIcon=" + (elsewhere / "i.png").string() + "\n";
    ASSERT_TRUE(util::replace_file(apps / "link.desktop", at_link, 0644));
    ASSERT_TRUE(util::replace_file(apps / "folder.desktop", at_folder, 0644));

    auto r = run(input_for(exe, home));

    // is_symlink looks at the entry itself, so a copy of the folder's content under this name
    // would fail the check.
    EXPECT_TRUE(fs::is_symlink(home / ".Trash/Orvane 2.7.app 4242"));
    EXPECT_TRUE(fs::exists(elsewhere / "Contents/Info.plist"));
    EXPECT_EQ(r.log.back(), "versioned name: desktop entries repointed: 1");
    EXPECT_EQ(*util::read_file(apps / "link.desktop"),
              "[Desktop Entry]\nIcon=" + (dir.path() / "Orvane 2.7.45.app/i.png").string() + "\n");
    EXPECT_EQ(*util::read_file(apps / "folder.desktop"), at_folder);
}

TEST(KeepVersionedName, ACopyThatCannotBeTrashedIsLoggedAndLeftInPlace) {
    support::TempDir dir;
    DesktopTrash trash(dir.path() / "home", dir.path() / "home/data-file");
    std::ofstream(dir.path() / "home/data-file") << "not a folder";
    auto exe = make_bundle(dir.path() / "Orvane 2.7.45.app", kId, "2.7.45");
    make_bundle(dir.path() / "Orvane 2.7.app", kId, "2.7");
    auto input = input_for(exe, dir.path() / "home");
    // Blocks the second choice as well: with a file where the home Trash should be, no place is
    // left for the copy.
    std::ofstream(dir.path() / "home/.Trash") << "not a folder";

    auto r = run(input);

    // The failure is the only line: nothing was renamed or moved, so no entries are counted.
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_THAT(r.log[0], ::testing::StartsWith("versioned name: could not trash Orvane 2.7.app: "));
    EXPECT_TRUE(fs::exists(dir.path() / "Orvane 2.7.app"));
}

// The user's launchers after an update: the entry naming the trashed copy and the one naming
// the bundle before its rename both start the new copy; the others are left byte for byte.
TEST(KeepVersionedName, TrashesTheOlderCopyAndRepointsTheEntriesThatNameIt) {
    support::TempDir dir;
    const fs::path home = dir.path() / "home";
    DesktopTrash trash(home);
    const fs::path apps = home / ".local/share/applications";
    fs::create_directories(apps / "sub");
    auto exe = make_bundle(dir.path() / "Orvane.app", kId, "2.7.45");
    make_bundle(dir.path() / "Orvane 2.7.app", kId, "2.7");
    make_bundle(dir.path() / "Orvane 2.8.app", kId, "2.8");
    const std::string d = dir.path().string();
    // Exec, TryExec and Icon name the old copy and must change. The comment line names it too but
    // has to stay, as do the "%U" after the quoted path and the key X-Note.
    const std::string at_old_copy =
        "[Desktop Entry]\nType=Application\nName=Orvane\nName[fr]=Orvane\n# launcher of " + d +
        "/Orvane 2.7.app\nExec=\"" + d + "/Orvane 2.7.app/Contents/MacOS/orvane\" %U\nTryExec=" + d +
        "/Orvane 2.7.app/Contents/MacOS/orvane\nIcon=" + d +
        "/Orvane 2.7.app/Contents/Resources/icons/128x128.png\nX-Note=kept\n";
    // Names the bundle before its rename, without quotes as this path holds no blank before the
    // program's name. Icon is a bare name, not a path, and stays.
    const std::string at_renamed = "[Desktop Entry]\nType=Application\nName=Orvane\nExec=" + d +
                                   "/Orvane.app/Contents/MacOS/orvane\nIcon=orvane\n";
    // Names a newer copy, which is not trashed, so its launcher must go on starting version 2.8.
    const std::string at_newer = "[Desktop Entry]\nType=Application\nName=Orvane 2.8\nExec=\"" + d +
                                 "/Orvane 2.8.app/Contents/MacOS/orvane\"\n";
    // These paths merely begin with the old copy's path: "Orvane 2.7.application" and "Orvane
    // 2.7.app2" are other folders. A match has to end where the folder name ends.
    const std::string other = "[Desktop Entry]\nType=Application\nName=Other\nExec=" + d +
                              "/Orvane 2.7.application/run\nIcon=" + d + "/Orvane 2.7.app2/x.png\n";
    // The narrower mode 0600 is there to be checked afterwards: replacing the file must not widen
    // it to that of the others.
    ASSERT_TRUE(util::replace_file(apps / "orvane.desktop", at_old_copy, 0600));
    // In a subfolder, so the search for entries has to descend.
    ASSERT_TRUE(util::replace_file(apps / "sub/orvane-first.desktop", at_renamed, 0644));
    ASSERT_TRUE(util::replace_file(apps / "orvane-2.8.desktop", at_newer, 0644));
    ASSERT_TRUE(util::replace_file(apps / "other.desktop", other, 0644));
    // Same text as an entry that is changed, so only the missing ".desktop" suffix can keep it as
    // it is.
    ASSERT_TRUE(util::replace_file(apps / "notes.txt", at_renamed, 0644));

    auto r = run(input_for(exe, home));

    ASSERT_TRUE(r.outcome.renamed);
    EXPECT_TRUE(fs::exists(trash.files("Orvane 2.7.app") / "Contents/Info.plist"));
    EXPECT_TRUE(fs::exists(trash.info("Orvane 2.7.app")));
    // The two are orvane.desktop and sub/orvane-first.desktop.
    EXPECT_EQ(r.log.back(), "versioned name: desktop entries repointed: 2");

    const std::string n = d + "/Orvane 2.7.45.app";
    EXPECT_EQ(*util::read_file(apps / "orvane.desktop"),
              "[Desktop Entry]\nType=Application\nName=Orvane\nName[fr]=Orvane\n# launcher of " + d +
                  "/Orvane 2.7.app\nExec=\"" + n + "/Contents/MacOS/orvane\" %U\nTryExec=" + n +
                  "/Contents/MacOS/orvane\nIcon=" + n + "/Contents/Resources/icons/128x128.png\nX-Note=kept\n");
    EXPECT_EQ(fs::status(apps / "orvane.desktop").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The new path contains a blank, "Orvane 2.7.45.app", so the Exec value that had no quotes
    // must gain them, or it would be split at the blank.
    EXPECT_EQ(*util::read_file(apps / "sub/orvane-first.desktop"),
              "[Desktop Entry]\nType=Application\nName=Orvane\nExec=\"" + n +
                  "/Contents/MacOS/orvane\"\nIcon=orvane\n");
    EXPECT_EQ(*util::read_file(apps / "orvane-2.8.desktop"), at_newer);
    EXPECT_EQ(*util::read_file(apps / "other.desktop"), other);
    EXPECT_EQ(*util::read_file(apps / "notes.txt"), at_renamed);
    // Nothing is left behind in the folder by the atomic replacement.
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(apps)) files += entry.is_regular_file() ? 1 : 0;
    // The four .desktop files, one of them in the subfolder, and notes.txt. A leftover temporary
    // file would raise the number.
    EXPECT_EQ(files, 5);
}

TEST(VersioningInputFromProcess, ReadsTheEnvironment) {
    // Set but empty still counts: the presence of the variable matters, not its value.
    support::ScopedEnv no_rename("OV_NO_RENAME", "");
    support::ScopedEnv home("HOME", std::nullopt);
    auto input = startup::versioning_input_from_process("2.7.45");
    EXPECT_TRUE(input.no_rename);
    EXPECT_FALSE(input.home);
    ASSERT_TRUE(input.executable);
    // The path is that of the running process, here the test program, so renaming that program
    // means changing this name.
    EXPECT_EQ(input.executable->filename(), "app_tests");

    no_rename.set(std::nullopt);
    home.set("/home/someone");
    input = startup::versioning_input_from_process("2.7.45");
    EXPECT_FALSE(input.no_rename);
    EXPECT_EQ(input.home, "/home/someone");

    // An empty HOME is treated like a missing one, which keeps relative paths from being built on
    // it.
    home.set("");
    EXPECT_FALSE(startup::versioning_input_from_process("2.7.45").home);
}

// A data home wins over HOME and gets "/applications" appended, so "/data/u" gives
// "/data/u/applications"; a relative one falls back to HOME. The tests' own folder comes before
// both and is used as given, with nothing appended.
TEST(VersioningInputFromProcess, FindsTheUsersDesktopEntries) {
    const struct {
        const char* why;
        std::optional<std::string> home;
        std::optional<std::string> data;
        std::optional<std::string> fixture;
        std::optional<std::string> applications;
    } cases[] = {
        {"data home", "/home/u", "/data/u", std::nullopt, "/data/u/applications"},
        {"default data home", "/home/u", std::nullopt, std::nullopt, "/home/u/.local/share/applications"},
        {"a relative data home is ignored", "/home/u", "data", std::nullopt, "/home/u/.local/share/applications"},
        {"neither", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"the tests' own folder", "/home/u", "/data/u", "/tmp/entries", "/tmp/entries"},
    };
    for (const auto& c : cases) {
        // All three variables are set or unset for every case, so neither the surroundings of the
        // test run nor the case before can decide the result.
        support::ScopedEnv home("HOME", c.home);
        support::ScopedEnv data("XDG_DATA_HOME", c.data);
        support::ScopedEnv fixture("OV_UPDATE_TEST_DOCK_PLIST", c.fixture);
        auto input = startup::versioning_input_from_process("2.7.45");
        if (c.applications) {
            ASSERT_TRUE(input.applications) << c.why;
            EXPECT_EQ(*input.applications, fs::path(*c.applications)) << c.why;
        } else {
            EXPECT_FALSE(input.applications) << c.why;
        }
    }
}

}  // namespace
