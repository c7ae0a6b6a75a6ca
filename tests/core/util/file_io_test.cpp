/*
 * Checks the UTF-8 test on good and broken byte sequences, and util::replace_file on a real
 * temporary folder. The replacement is judged by its results: contents, permission bits, and the
 * number of entries left beside it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "util/file_io.hpp"
#include "util/text.hpp"

namespace {

TEST(Utf8, TellsWellFormedTextFromBrokenBytes) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"plain", true},
        {"é 模 🚀", true},
        {"\xEF\xBF\xBD", true},       // U+FFFD itself
        {"\xff", false},              // never a UTF-8 byte
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"ok\x80", false},            // stray continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(util::is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(ReplaceFile, WritesWholeWithTheModeAndLeavesNoTemporaryFile) {
    support::TempDir dir;
    auto path = dir.path() / "f.txt";
    // The old text is longer than the new, so writing over it without cutting it off would leave a
    // tail behind; its mode also differs from the one asked for.
    std::ofstream(path) << "old contents that are longer";
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(util::replace_file(path, "new", 0600).ok());
    auto text = util::read_file(path);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // One entry means that only f.txt itself is left.
    EXPECT_EQ(entries, 1);
}

TEST(ReplaceFile, AMissingFolderIsReportedWithThePath) {
    support::TempDir dir;
    auto path = dir.path() / "no/such/folder/f.txt";
    auto written = util::replace_file(path, "x", 0600);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), path.string() + ": No such file or directory");
}

}  // namespace
