// Packages that verify but are not the application on offer, or would write outside it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../commands/command_support.hpp"
#include "update/package.hpp"
#include "update/staging.hpp"
#include "update/swap.hpp"
#include "update/updater_log.hpp"
#include "update_fixture.hpp"

namespace {

using namespace update_test;
using command_support::error_of;
using command_support::value_of;

// Adds nothing to the fixture; it gives these tests their own suite name.
class Package : public UpdateTest {};

TEST_F(Package, HostilePackagesAreRefusedAndChangeNothing) {
    // Taken once before the loop. Since no case may change the folder, the same snapshot serves
    // for all of them.
    const auto before = snapshot(installed);
    const struct {
        const char* fault;
        std::string error;
    } cases[] = {
        {"dot-dot", "package: entry ../x leads outside its folder"},
        {"absolute", "package: entry /tmp/orvane-absolute-entry has an absolute name"},
        {"link-outside", "package: link Orvane 2.7.46.app/Contents/out leads outside the application folder"},
        {"link-then-write", "package: Orvane 2.7.46.app/Contents/Resources/x is not a folder (never written through)"},
        {"hard-link", "package: hard link Orvane 2.7.46.app/Contents/hard is not allowed"},
        {"device", "package: Orvane 2.7.46.app/Contents/null is a device, FIFO or socket"},
        {"fifo", "package: Orvane 2.7.46.app/Contents/pipe is a device, FIFO or socket"},
        {"two-top-level", "package: more than one top-level entry"},
        {"not-an-app", "package: Orvane 2.7.46 is not an application folder"},
        {"other-identifier", "package: it is com.example.other, not com.orvane.app"},
        {"other-version", "package: it holds version 2.7.44, not the offered 2.7.46"},
        {"no-executable", "package: no executable Contents/MacOS/orvane"},
    };
    // Every package is signed with the key the updater trusts and offered as 2.7.46, so a refusal
    // has to come from looking at the contents, not from the signature.
    for (const auto& c : cases) {
        const fs::path package = hostile_package(c.fault);
        offer_signed(package, sign(package, test_key(), "orvane 2.7.46"));
        EXPECT_EQ(error_of("update_install_cmd"), c.error) << c.fault;
        // The status line starts with a time stamp that differs from run to run, so its end is
        // compared.
        EXPECT_TRUE(update::UPD_LAST.get().ends_with(" - [install] error: " + c.error)) << c.fault;
        EXPECT_EQ(snapshot(installed), before) << c.fault;
        // Staging folders are made beside the installed one, hence the look into its parent.
        EXPECT_TRUE(staging_left(installed.parent_path()).empty()) << c.fault;
    }
    // This path lies outside the test's temporary folders, so neither the snapshot nor the staging
    // check would notice a file written there.
    EXPECT_FALSE(fs::exists("/tmp/orvane-absolute-entry"));
}

TEST_F(Package, SpecialModeBitsAreDropped) {
    const fs::path package = hostile_package("set-user-id");
    offer_signed(package, sign(package, test_key(), "orvane 2.7.46"));
    EXPECT_EQ(value_of("update_install_cmd"), "2.7.46");
    struct stat st {};
    ASSERT_EQ(::stat((installed / "Contents/MacOS/helper").c_str(), &st), 0);
    // The mask 07777 also keeps the set-user-id, set-group-id and sticky bits. A helper still at
    // 04755 would fail here, while a mask of 0777 would hide the difference.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // A successful install keeps the replaced application in staging until this call.
    update::remove_kept_staging();
}

TEST_F(Package, AStagingFolderLeftByACrashedProcessGoesAtTheNextInstall) {
    // Nobody holds its lock: the process that made it is gone.
    const fs::path stale = installed.parent_path() / ".orvane-update-crashd";
    // The lock file exists but no process holds a lock on it, so its mere presence must not
    // protect the folder.
    write_all(stale / ".lock", "");
    write_all(stale / "previous/Contents/Info.plist", info_plist("2.7.44"));
    const fs::path package = hostile_package("clean");
    offer_signed(package, sign(package, test_key(), "orvane 2.7.46"));

    EXPECT_EQ(value_of("update_install_cmd"), "2.7.46");
    // Checked before remove_kept_staging is called, so it is the install that must have removed
    // the folder.
    EXPECT_FALSE(fs::exists(stale));
    update::remove_kept_staging();
}

TEST(Swap, ThePairOfRenamesPutsTheNewFolderInPlaceOrTheOldOneBack) {
    support::TempDir dir;
    // The folder is named after 2.7.45 and keeps that name after the swap, although it then holds
    // 2.7.46.
    const fs::path installed = write_app(dir.path(), "2.7.45");
    const fs::path fresh = write_app(dir.path() / "staging", "2.7.46");
    // Taken before the swap, because afterwards nothing is left under the path of the fresh
    // folder.
    const auto expected = snapshot(fresh);
    ASSERT_TRUE(update::swap_into_place(fresh, installed, dir.path() / "staging/previous", update::SwapMethod::rename_pair));
    EXPECT_EQ(snapshot(installed), expected);
    EXPECT_EQ(read_all(dir.path() / "staging/previous/Contents/Resources/scripts/version.txt"), "2.7.45\n");
    // Into a place that cannot be reached, nothing moves.
    const auto kept = snapshot(installed);
    // The source does not exist, so the new folder cannot be moved in. The old one must end up
    // where it was, whether it was moved aside and back or never touched. The name "again" is used
    // because "previous" is already taken by the first swap.
    EXPECT_FALSE(update::swap_into_place(dir.path() / "nowhere", installed, dir.path() / "staging/again",
                                         update::SwapMethod::rename_pair));
    EXPECT_EQ(snapshot(installed), kept);
}

}  // namespace
