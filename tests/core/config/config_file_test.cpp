/*
 * Runs the user's config file through loading and saving on a real disk, inside a temporary home
 * that the fixture creates anew for each test. The tests put text at the user path or at a file
 * named by OV_CONFIG, call load or save_user, and then look at the returned Config, the bytes, the
 * permission bits and the names left in the folder. HOME and OV_CONFIG belong to the whole
 * process, so changes to them sit in scoped objects that must outlive the call under test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using config::Config;

// Makes the parent folders first, because an ofstream does not create them. Binary mode keeps the
// bytes as given, which the cases with invalid UTF-8 and the byte comparisons rely on. An existing
// file is truncated.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, so a comparison with expected text fails
// instead of throwing.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// stat follows symlinks, so for a link this is the mode of its target. The mask drops the file
// type bits and keeps the permission bits, so the result compares directly with 0600. If stat
// fails, the zeroed struct makes the result 0.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The extra text goes before [targets], so plain keys in it stay at the top level; after that
// header they would become targets. The model is pasted in unescaped and must not contain quotes
// or backslashes.
std::string with_model(const std::string& model, const std::string& extra = "") {
    return "base_url = \"u\"\napi_key = \"k\"\nmodel = \"" + model + "\"\n" + extra + "[targets]\nen = \"English\"\n";
}

// Sorted, because directory_iterator gives entries in no particular order.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ConfigFile : public ::testing::Test {
protected:
    // Must stay declared before `user`, whose initialiser calls home.path(); members are
    // initialised in declaration order.
    support::TempHome home;
    fs::path user = home.path() / ".config/orvane/config.toml";
};

TEST_F(ConfigFile, UserPathFollowsHome) {
    EXPECT_EQ(Config::user_path(), user);
    struct Case {
        const char* name;
        std::optional<std::string> home;
    };
    // The bytes ff and fe never occur in valid UTF-8. All three values of HOME must lead to the
    // same /tmp path.
    for (const Case& c : {Case{"unset", std::nullopt}, Case{"not UTF-8", "/home/\xff\xfe"}, Case{"empty", ""}}) {
        support::ScopedEnv env("HOME", c.home);
        EXPECT_EQ(Config::user_path(), fs::path("/tmp/.config/orvane/config.toml")) << c.name;
    }
}

// The order is the OV_CONFIG file, then the user file, then the defaults. A source that fails is
// skipped whole: with an incomplete [hotkey], even the valid model "user" is dropped and the
// default model comes back.
TEST_F(ConfigFile, LoadFallsBackSourceBySource) {
    struct Case {
        const char* name;
        std::optional<std::string> ov_config_text;  // nothing: OV_CONFIG unset
        std::optional<std::string> user_text;       // nothing: no user file
        std::string expected_model;
    };
    const std::string defaults = Config::defaults().model;
    const std::vector<Case> cases = {
        {"nothing at all", std::nullopt, std::nullopt, defaults},
        {"user file only", std::nullopt, with_model("user"), "user"},
        {"hotkey without window_ms", std::nullopt, with_model("user", "[hotkey]\n"), defaults},
        {"user file lacks targets", std::nullopt, "base_url = \"u\"\napi_key = \"k\"\nmodel = \"user\"\n", defaults},
        {"user file not TOML", std::nullopt, "model = = \n", defaults},
        {"user file not UTF-8", std::nullopt, with_model("us\xffr"), defaults},
        {"OV_CONFIG good: user file unread", with_model("named"), with_model("user"), "named"},
        {"OV_CONFIG broken: user file read", "not toml [", with_model("user"), "user"},
        {"OV_CONFIG broken, no user file", "not toml [", std::nullopt, defaults},
    };
    fs::path named = home.path() / "named.toml";
    for (const auto& c : cases) {
        // Clears what the previous case wrote, since a leftover user file would answer for a case
        // that expects none. Removing a file that does not exist is not an error here.
        fs::remove(named);
        fs::remove(user);
        std::optional<std::string> env;
        if (c.ov_config_text) {
            write(named, *c.ov_config_text);
            env = named.string();
        }
        if (c.user_text) write(user, *c.user_text);
        // Declared inside the loop body so that it covers the load below and ends with the case.
        // An empty optional stands for an unset variable.
        support::ScopedEnv ov_config("OV_CONFIG", env);
        EXPECT_EQ(Config::load().model, c.expected_model) << c.name;
    }
}

TEST_F(ConfigFile, NothingToLoadGivesExactlyTheDefaults) { EXPECT_EQ(Config::load(), Config::defaults()); }

TEST_F(ConfigFile, SaveCreatesTheFolderAndLoadReadsItBack) {
    Config config;
    config.model = "saved";
    config.online.enabled = true;
    config.online.endpoints = {{"a", "https://a/v1", "ka", "ma"}, {"b", "https://b/v1", "kb", "mb"}};
    ASSERT_TRUE(Config::save_user(config).ok());
    EXPECT_EQ(Config::load(), config);
    // The file holds API keys, so only its owner may read it.
    EXPECT_EQ(mode_of(user), 0600u);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(names_in(user.parent_path()), std::vector<std::string>{"config.toml"});

    // The second save goes over an existing, longer file. Comparing the bytes as well as the
    // loaded value shows that nothing of the first save remains.
    ASSERT_TRUE(Config::save_user(Config::defaults()).ok());
    EXPECT_EQ(Config::load(), Config::defaults());
    EXPECT_EQ(read(user), *Config::to_toml(Config::defaults()));
}

TEST_F(ConfigFile, SaveMakesAnExistingFileOwnerOnly) {
    write(user, with_model("old"));
    // Set explicitly, so that the starting mode is wider than 0600 whatever the umask is.
    fs::permissions(user, fs::perms(0644));
    ASSERT_TRUE(Config::save_user(Config::defaults()).ok());
    EXPECT_EQ(mode_of(user), 0600u);
}

TEST_F(ConfigFile, UnknownKeysAreGoneAfterTheNextSave) {
    // One unknown key sits at the top level and one inside a known table, because the two could be
    // dropped in different places.
    write(user, with_model("kept", "colour = \"blue\"\n") + "[ane]\nshiny = true\n");
    auto loaded = Config::load();
    ASSERT_EQ(loaded.model, "kept");
    ASSERT_TRUE(Config::save_user(loaded).ok());
    std::string text = read(user);
    EXPECT_EQ(text.find("colour"), std::string::npos) << text;
    EXPECT_EQ(text.find("shiny"), std::string::npos) << text;
    EXPECT_EQ(Config::load(), loaded);
}

// Loading prefers the OV_CONFIG file, but saving goes to the user path. A loaded and changed
// config therefore does not show up in the next load while the variable is set.
TEST_F(ConfigFile, SaveWritesTheUserFileEvenWithOvConfigSet) {
    fs::path named = home.path() / "named.toml";
    write(named, with_model("named"));
    support::ScopedEnv ov_config("OV_CONFIG", named.string());
    Config changed = Config::load();
    changed.model = "changed";
    ASSERT_TRUE(Config::save_user(changed).ok());
    EXPECT_EQ(read(named), with_model("named"));
    EXPECT_EQ(Config::load().model, "named");
    // Reads the user file directly, as load would stop at the file named by OV_CONFIG.
    auto user_file = Config::from_path(user);
    ASSERT_TRUE(user_file.ok());
    EXPECT_EQ(user_file->model, "changed");
}

TEST_F(ConfigFile, AnUnreadableUserFileIsMovedAsideNotLost) {
    const std::string broken = "this is = = not TOML\n";
    write(user, broken);
    Config config;
    config.model = "fresh";
    ASSERT_TRUE(Config::save_user(config).ok());
    EXPECT_EQ(Config::load().model, "fresh");

    auto names = names_in(user.parent_path());
    ASSERT_EQ(names.size(), 2u);
    // "config.toml" is a prefix of the other name and so sorts first.
    EXPECT_EQ(names[0], "config.toml");
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    ASSERT_EQ(names[1].rfind("config.toml.bad-", 0), 0u) << names[1];
    std::string stamp = names[1].substr(std::string("config.toml.bad-").size());
    EXPECT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
    EXPECT_EQ(read(user.parent_path() / names[1]), broken);

    // A file that reads is simply replaced.
    ASSERT_TRUE(Config::save_user(Config::defaults()).ok());
    EXPECT_EQ(names_in(user.parent_path()).size(), 2u);
}

TEST_F(ConfigFile, ASymlinkedFileStaysALink) {
    fs::path real = home.path() / "dotfiles/config.toml";
    write(real, with_model("linked"));
    fs::create_directories(user.parent_path());
    fs::create_symlink(real, user);
    ASSERT_TRUE(Config::save_user(Config::defaults()).ok());
    // Renaming a new file onto `user` would replace the link with a plain file. The save has to
    // reach the link's target, and the owner-only mode applies there too.
    EXPECT_TRUE(fs::is_symlink(user));
    EXPECT_EQ(read(real), *Config::to_toml(Config::defaults()));
    EXPECT_EQ(mode_of(real), 0600u);
}

TEST_F(ConfigFile, FailuresNameThePathAndTheReason) {
    auto missing = Config::from_path(home.path() / "absent.toml");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "config error: " + (home.path() / "absent.toml").string() +
                                             ": No such file or directory");

    // The folder cannot be made: a plain file stands where it belongs.
    write(home.path() / ".config/orvane", "in the way");
    auto saved = Config::save_user(Config::defaults());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message().rfind("config error: " + (home.path() / ".config/orvane").string() + ": ", 0),
              0u)
        << saved.error().message();
    EXPECT_EQ(read(home.path() / ".config/orvane"), "in the way");

    Config too_big;
    // All bits set is 18446744073709551615, more than a signed 64-bit TOML integer can hold, so
    // the save fails before the old file is lost.
    too_big.hotkey.window_ms = ~std::uint64_t{0};
    // The plain file has to go first, or write could not create the folder of the same name.
    fs::remove(home.path() / ".config/orvane");
    write(user, with_model("before"));
    EXPECT_FALSE(Config::save_user(too_big).ok());
    EXPECT_EQ(Config::load().model, "before");
}

}  // namespace
