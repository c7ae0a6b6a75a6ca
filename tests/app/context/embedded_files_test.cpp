/*
 * Compares the files embedded in the program with the page's source folder on disk, in both
 * content and list, then checks lookups that must fail and the content types. The tests need the
 * source tree at ORVANE_SOURCE_DIR when they run.
 */
#include "context/embedded_files.hpp"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "util/file_io.hpp"

namespace context {
namespace {

namespace fs = std::filesystem;

const fs::path page_folder = fs::path(ORVANE_SOURCE_DIR) / "app" / "src";

// The page's files as the build embeds them: everything under app/src but hidden files and
// editor backups.
std::set<std::string> source_keys() {
    std::set<std::string> keys;
    for (const auto& entry : fs::recursive_directory_iterator(page_folder)) {
        if (!entry.is_regular_file()) continue;
        auto relative = fs::relative(entry.path(), page_folder).generic_string();
        // The first test catches hidden names at the top level, the second those in subfolders,
        // such as i18n/.cache/x, where the hidden part is a folder.
        if (relative.starts_with('.') || relative.find("/.") != std::string::npos || relative.ends_with('~')) continue;
        keys.insert("/" + relative);
    }
    return keys;
}

TEST(EmbeddedFilesTest, EveryPageFileRoundTrips) {
    auto keys = source_keys();
    // These two checks also keep the loop below from passing on an empty set.
    ASSERT_TRUE(keys.contains("/index.html"));
    ASSERT_TRUE(keys.contains("/i18n/fr.js")) << "files in subfolders are embedded too";
    for (const auto& key : keys) {
        auto embedded = find_file(key);
        ASSERT_TRUE(embedded.has_value()) << key;
        // The leading slash is cut off because joining a folder with an absolute path would drop
        // the folder.
        EXPECT_EQ(*embedded, util::read_file(page_folder / key.substr(1)).value()) << key;
    }
}

TEST(EmbeddedFilesTest, HoldsExactlyThePageFilesInOrder) {
    auto keys = source_keys();
    // A set iterates in ascending order, so file_paths must be sorted the same way, without
    // duplicates.
    std::vector<std::string> expected(keys.begin(), keys.end());
    auto paths = file_paths();
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.end()), expected);
}

TEST(EmbeddedFilesTest, UnknownPathsAreNotFound) {
    // Lookup is by exact key: case counts, and dots or a trailing slash are not resolved.
    for (const char* path : {"/missing.html", "index.html", "/INDEX.HTML", "/index.html/", "/./index.html",
                             "/../src/index.html", "/index", "", "/", "/i18n", "/i18n/", "/i18n/../main.js"}) {
        EXPECT_EQ(find_file(path), std::nullopt) << path;
    }
}

TEST(EmbeddedFilesTest, ContentTypesFollowTheExtension) {
    EXPECT_EQ(content_type("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type("/main.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type("/i18n/fr.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type("/style.css"), "text/css; charset=utf-8");
    EXPECT_EQ(content_type("/logo.png"), "image/png");
    EXPECT_EQ(content_type("/ico-telegram.svg"), "image/svg+xml");
    // A name without an extension gets the general binary type.
    EXPECT_EQ(content_type("/notes"), "application/octet-stream");
}

}  // namespace
}  // namespace context
