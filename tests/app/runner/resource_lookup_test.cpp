/*
 * Checks where the runner looks for its resource root, its Python interpreter and the PATH it
 * gives to scripts. The tests set environment variables and build small folder trees with stub
 * interpreters, then compare the exact path that comes back. An explicit override comes first,
 * then the resource root, then the fixed system places.
 */
#include "runner/resource_lookup.hpp"

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/runner/script_files.hpp"
#include "support/scoped_env.hpp"

namespace {

// The fallback root for a test run from the build, fixed at compile time.
const std::string kCheckout = std::string(ORVANE_SOURCE_DIR) + "/resources";

struct RootCase {
    std::string name;
    std::optional<std::string> ov_root;
    std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class OvRootTest : public ::testing::TestWithParam<RootCase> {};

// The variable is read at the time of the call, so it has to be set before ov_root runs.
TEST_P(OvRootTest, FollowsTheEnvironmentThenFallsBackToTheCheckout) {
    support::ScopedEnv root("OV_ROOT", GetParam().ov_root);
    EXPECT_EQ(runner::ov_root(), GetParam().expected);
}

// A usable value is taken as it stands, trailing blank included, and the folder need not exist. A
// value of blanks alone counts as not set and falls back to the checkout.
INSTANTIATE_TEST_SUITE_P(Lookups, OvRootTest,
                         ::testing::Values(RootCase{"set", "/opt/orvane/res", "/opt/orvane/res"},
                                           RootCase{"trailing_blank_kept", "/opt/orvane/res ", "/opt/orvane/res "},
                                           RootCase{"missing_folder_not_checked", "/no/such/root", "/no/such/root"},
                                           RootCase{"blanks_only_ignored", "   ", kCheckout},
                                           RootCase{"unset", std::nullopt, kCheckout}),
                         [](const auto& row) { return row.param.name; });

// OV_PYTHON is trimmed, unlike OV_ROOT, and has to name an existing file, so a real stub is
// written first.
TEST(Python, ExistingOverrideIsUsedTrimmed) {
    support::TempDir dir;
    auto interpreter = script_files::write_script(dir.path(), "python3", "exit 0");
    support::ScopedEnv python("OV_PYTHON", "  " + interpreter.string() + " ");
    EXPECT_EQ(runner::python(), interpreter.string());
}

// The override names a file that was never written, so the lookup moves on to python/bin/python3
// under the root.
TEST(Python, MissingOverrideFallsBackToTheInterpreterUnderTheResourceRoot) {
    support::TempDir dir;
    auto bundled = script_files::write_script(dir.path() / "python/bin", "python3", "exit 0");
    support::ScopedEnv root("OV_ROOT", dir.path().string());
    support::ScopedEnv python("OV_PYTHON", (dir.path() / "missing/python3").string());
    EXPECT_EQ(runner::python(), dir.path().string() + "/python/bin/python3");
}

// Fixture folders stand in for the fixed places, each holding an interpreter, in the real order.
class FixedPythons {
public:
    explicit FixedPythons(const std::filesystem::path& root) {
        for (auto place : runner::kSystemPythons) {
            // relative_path drops the leading slash. Joining root with an absolute path would
            // discard root and point at the real system: /usr/bin/python3 has to become
            // root/usr/bin/python3.
            std::filesystem::path inside = root / std::filesystem::path(place).relative_path();
            script_files::write_script(inside.parent_path(), inside.filename().string(), "exit 0");
            paths_.push_back(inside.string());
        }
        // A second loop on purpose: while paths_ still grows, its strings may move and leave
        // earlier views dangling.
        for (const auto& path : paths_) views_.push_back(path);
    }
    // The span points into this object and is valid only as long as it lives.
    std::span<const std::string_view> places() const { return views_; }
    std::string under(const std::filesystem::path& root, std::string_view place) const {
        return (root / std::filesystem::path(place).relative_path()).string();
    }

private:
    std::vector<std::string> paths_;
    // Views into paths_, in the same order. Neither list may change after construction, and a copy
    // of the object would still view the strings of the first one.
    std::vector<std::string_view> views_;
};

TEST(Python, DebiansInterpreterIsChosenBeforeOtherFixedPlacesAndAfterTheOverride) {
    support::TempDir dir;
    // This folder is never created, so no interpreter under the resource root can win before the
    // fixed places.
    support::ScopedEnv root("OV_ROOT", (dir.path() / "resources").string());
    support::ScopedEnv python("OV_PYTHON", std::nullopt);
    FixedPythons fixed(dir.path() / "system");
    EXPECT_EQ(runner::python_among(fixed.places()), fixed.under(dir.path() / "system", "/usr/bin/python3"));

    // Without Debian's, a local build is taken.
    std::filesystem::remove(fixed.under(dir.path() / "system", "/usr/bin/python3"));
    // These two would also be preferred to the local build, so they have to go before it can be
    // chosen.
    std::filesystem::remove(fixed.under(dir.path() / "system", "/opt/anaconda3/bin/python3"));
    std::filesystem::remove(fixed.under(dir.path() / "system", "/opt/homebrew/bin/python3"));
    EXPECT_EQ(runner::python_among(fixed.places()), fixed.under(dir.path() / "system", "/usr/local/bin/python3"));

    auto chosen = script_files::write_script(dir.path() / "chosen", "python3", "exit 0");
    support::ScopedEnv override_python("OV_PYTHON", chosen.string());
    // Interpreters remain in the fixed places, yet the override is taken.
    EXPECT_EQ(runner::python_among(fixed.places()), chosen.string());
}

struct PathCase {
    std::string name;
    std::optional<std::string> home;
    std::optional<std::string> path;
    std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class ScriptPathTest : public ::testing::TestWithParam<PathCase> {};

// The order matters because the first match on a PATH wins: the build's own tools, then the known
// tool folders, then the inherited PATH.
TEST_P(ScriptPathTest, PutsTheToolFoldersFirst) {
    support::ScopedEnv home("HOME", GetParam().home);
    support::ScopedEnv path("PATH", GetParam().path);
    EXPECT_EQ(runner::script_path_env(), GetParam().expected);
}

// The build's executable folder (where `ov` lies) heads the template.
const std::string kTools = std::string(ORVANE_BIN_DIR) + ":";

// Without a usable HOME the personal folder becomes /tmp/.local/bin. The byte 0xFF never occurs in
// valid UTF-8, so that HOME is treated like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Lookups, ScriptPathTest,
    ::testing::Values(
        PathCase{"home_and_path", "/home/ann", "/usr/bin:/bin",
                 kTools + "/opt/anaconda3/bin:/home/ann/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin"},
        PathCase{"home_unset", std::nullopt, "/usr/bin",
                 kTools + "/opt/anaconda3/bin:/tmp/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin"},
        PathCase{"home_not_utf8", "/home/\xff", "/usr/bin",
                 kTools + "/opt/anaconda3/bin:/tmp/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin"},
        // No empty entry (the current folder) at the end.
        PathCase{"path_unset", "/home/ann", std::nullopt,
                 kTools + "/opt/anaconda3/bin:/home/ann/.local/bin:/opt/homebrew/bin:/usr/local/bin"}),
    [](const auto& row) { return row.param.name; });

}  // namespace
