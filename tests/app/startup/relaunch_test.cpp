/*
 * Checks the command that starts the application again, first as an argument list and then by
 * running it.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "startup/relaunch.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Relaunch, PassesThePathAsTheShellsZerothArgumentNeverInTheScript) {
    EXPECT_THAT(startup::relaunch_command("/a/Orvane 2.7.45.app/Contents/MacOS/orvane"),
                ::testing::ElementsAre("/bin/sh", "-c", "sleep 1; exec \"$0\"",
                                       "/a/Orvane 2.7.45.app/Contents/MacOS/orvane"));
}

TEST(Relaunch, StartsTheExecutableWhosePathHoldsShellSyntax) {
    support::TempDir dir;
    // If the path were pasted into the script, its quote would end the string and the touch
    // commands would run.
    auto folder = dir.path() / "a\"; touch orvane-relaunch-injected; \"b $(touch orvane-relaunch-injected2) `x`";
    fs::create_directories(folder);
    auto exe = folder / "orvane";
    // The marker is written beside $0, so it appears only if the path arrived whole.
    std::ofstream(exe) << "#!/bin/sh\necho started > \"$(dirname \"$0\")/marker\"\n";
    fs::permissions(exe, fs::perms::owner_all);

    auto pid = startup::relaunch(exe);
    ASSERT_TRUE(pid) << pid.error();
    int status = 0;
    // The shell replaces itself through exec, so this waits for the program too.
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(folder / "marker"));
    EXPECT_FALSE(fs::exists("orvane-relaunch-injected"));
    EXPECT_FALSE(fs::exists("orvane-relaunch-injected2"));
}

}  // namespace
