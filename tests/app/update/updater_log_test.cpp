/*
 * Checks that upd_log stamps a message with the time, appends it to the log file under HOME and
 * keeps the same line in UPD_LAST. Each test has its own temporary HOME, so the file starts out
 * absent. The second test blocks the folder to show that the memory copy does not depend on the
 * write.
 */
#include "update/updater_log.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "app/runner/script_files.hpp"
#include "support/scoped_env.hpp"

namespace {

// Group 1 is the message; the stamp is checked for shape only, since its value changes from run to
// run.
const std::regex kLine(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} - (.*))");

TEST(UpdaterLog, AppendsStampedLinesAndKeepsTheLastInMemory) {
    support::TempHome home;
    update::upd_log("checking https://example.invalid/feed.json");
    update::upd_log("up to date");

    auto log = home.path() / "Library/Logs/Orvane/updater.log";
    std::string text = script_files::read_text(log);
    auto end_of_first = text.find('\n');
    ASSERT_NE(end_of_first, std::string::npos);
    std::string first = text.substr(0, end_of_first);
    std::string second = text.substr(end_of_first + 1);
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(second.back(), '\n');
    second.pop_back();

    std::smatch m;
    ASSERT_TRUE(std::regex_match(first, m, kLine)) << first;
    EXPECT_EQ(m[1], "checking https://example.invalid/feed.json");
    ASSERT_TRUE(std::regex_match(second, m, kLine)) << second;
    EXPECT_EQ(m[1], "up to date");
    // The copy in memory has the stamp but not the line end, which was popped above.
    EXPECT_EQ(update::UPD_LAST.get(), second);
}

TEST(UpdaterLog, UnwritableFolderLosesTheLineButKeepsItInMemory) {
    support::TempHome home;
    // A file where the Logs folder should be: the folder cannot be made.
    std::filesystem::create_directories(home.path() / "Library");
    script_files::write_script(home.path() / "Library", "Logs", "");

    update::upd_log("cannot be written");

    EXPECT_FALSE(std::filesystem::exists(home.path() / "Library/Logs/Orvane/updater.log"));
    std::smatch m;
    // Kept in a named string because the match results point into it.
    std::string last = update::UPD_LAST.get();
    ASSERT_TRUE(std::regex_match(last, m, kLine)) << last;
    EXPECT_EQ(m[1], "cannot be written");
}

}  // namespace
