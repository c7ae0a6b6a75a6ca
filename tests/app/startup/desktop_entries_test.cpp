// Repointing one desktop entry: which values count as naming an old copy, and how the new path
// is written back under the format's quoting and escaping rules.

#include "startup/desktop_entries.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Each row puts one line into a small entry and gives the line expected back, or nothing when the
// entry must be left alone. Matching goes by whole path components, after dot segments are
// resolved: "/apps/x/../Orvane.app/i.png" counts as inside "/apps/Orvane.app", while
// "/apps/Orvane.application/run" does not, though its text begins the same way.
TEST(RepointEntry, RewritesOnlyValuesInsideAnOldCopy) {
    const std::vector<fs::path> old{"/apps/Orvane 2.7.app", "/apps/Orvane.app"};
    // The blank in the new path is what forces quotes around an Exec program. Icon and TryExec
    // hold a single path rather than a command line, so the same path goes in there without
    // quotes.
    const fs::path now = "/apps/Orvane 2.7.45.app";
    const struct {
        const char* why;
        std::string line;
        std::optional<std::string> repointed;  // nothing: the entry is left alone
    } cases[] = {
        {"quoted program with arguments", R"(Exec="/apps/Orvane 2.7.app/Contents/MacOS/orvane" --x %U)",
         R"(Exec="/apps/Orvane 2.7.45.app/Contents/MacOS/orvane" --x %U)"},
        {"unquoted program gains quotes", "Exec=/apps/Orvane.app/Contents/MacOS/orvane",
         R"(Exec="/apps/Orvane 2.7.45.app/Contents/MacOS/orvane")"},
        {"escaped blank in the file", R"(Exec="/apps/Orvane\s2.7.app/Contents/MacOS/orvane")",
         R"(Exec="/apps/Orvane 2.7.45.app/Contents/MacOS/orvane")"},
        {"a later argument", R"(Exec=env LANG=C "/apps/Orvane 2.7.app/Contents/MacOS/orvane")",
         R"(Exec=env LANG=C "/apps/Orvane 2.7.45.app/Contents/MacOS/orvane")"},
        {"blanks around the equals sign", "Exec = /apps/Orvane.app/Contents/MacOS/orvane",
         R"(Exec = "/apps/Orvane 2.7.45.app/Contents/MacOS/orvane")"},
        {"the copy itself", "Icon=/apps/Orvane.app", "Icon=/apps/Orvane 2.7.45.app"},
        {"icon inside", "Icon=/apps/Orvane 2.7.app/Contents/Resources/icons/32x32.png",
         "Icon=/apps/Orvane 2.7.45.app/Contents/Resources/icons/32x32.png"},
        {"try-exec", "TryExec=/apps/Orvane.app/Contents/MacOS/orvane",
         "TryExec=/apps/Orvane 2.7.45.app/Contents/MacOS/orvane"},
        {"dot segments", "Icon=/apps/x/../Orvane.app/i.png", "Icon=/apps/Orvane 2.7.45.app/i.png"},
        {"a name that only starts alike", "Exec=/apps/Orvane.application/run", std::nullopt},
        {"a sibling folder", "Icon=/apps/Orvane 2.7.app2/i.png", std::nullopt},
        {"a theme icon name", "Icon=orvane", std::nullopt},
        {"a relative path", "Exec=Orvane.app/Contents/MacOS/orvane", std::nullopt},
        {"another key", "X-Path=/apps/Orvane.app/Contents/MacOS/orvane", std::nullopt},
        {"a localised icon", "Icon[fr]=/apps/Orvane.app/i.png", "Icon[fr]=/apps/Orvane 2.7.45.app/i.png"},
        {"an icon of a locale with a modifier", "Icon[sr@latin] = /apps/Orvane.app/i.png",
         "Icon[sr@latin] = /apps/Orvane 2.7.45.app/i.png"},
        {"a key that only starts like Icon", "IconPath=/apps/Orvane.app/i.png", std::nullopt},
        {"a localised name", "Name[fr]=/apps/Orvane.app/i.png", std::nullopt},
        {"a comment", "# Exec=/apps/Orvane.app/Contents/MacOS/orvane", std::nullopt},
    };
    for (const auto& c : cases) {
        // The neighbouring lines are part of the comparison, so a rewrite that disturbed Name or
        // Comment would fail as well.
        const std::string text = "[Desktop Entry]\nName=Orvane\n" + c.line + "\nComment=kept\n";
        auto out = startup::repoint_entry(text, now, old);
        if (!c.repointed) {
            EXPECT_FALSE(out) << c.why << ": " << out.value_or("");
            continue;
        }
        // Stops the test here, because reading through an empty optional on the next line would be
        // undefined.
        ASSERT_TRUE(out) << c.why;
        EXPECT_EQ(*out, "[Desktop Entry]\nName=Orvane\n" + *c.repointed + "\nComment=kept\n") << c.why;
    }
}

// Characters the Exec key reserves: a percent sign is doubled, and inside quotes a dollar sign,
// backquote, double quote and backslash take a backslash, which the value's own escaping
// doubles again in the file.
TEST(RepointEntry, WritesANewPathWithTheFormatsEscapes) {
    const std::vector<fs::path> old{"/a/Orvane.app"};
    // The argument after the program must keep its single percent sign, since only the inserted
    // path is escaped. The entry has no final newline, and none may be added.
    auto out = startup::repoint_entry("Exec=/a/Orvane.app/run %f\nIcon=/a/Orvane.app/i.png",
                                      R"(/b/100% "$x\y.app)", old);
    ASSERT_TRUE(out);
    // The backslash shows both layers: quoting turns one into two, and the value's escaping turns
    // two into four. The double quote becomes \" and then \\". Icon goes through the second layer
    // only, so its backslash is doubled once and its percent sign, quote and dollar sign stay as
    // they are.
    EXPECT_EQ(*out, R"(Exec="/b/100%% \\"\\$x\\\\y.app/run" %f)" "\n" R"(Icon=/b/100% "$x\\y.app/i.png)");
}

TEST(RepointEntry, KeepsTheEntrysOwnLineEnds) {
    const std::vector<fs::path> old{"/a/Orvane.app"};
    // Comparing the optional itself with the text also fails cleanly when nothing was repointed.
    // The new path has no blank here, so the Exec line further down stays unquoted.
    EXPECT_EQ(startup::repoint_entry("Icon=/a/Orvane.app/i.png", "/b/O.app", old), "Icon=/b/O.app/i.png");
    // Empty lines at both ends must survive, so splitting and joining may not drop empty pieces.
    EXPECT_EQ(startup::repoint_entry("\n\nIcon=/a/Orvane.app/i.png\n\n", "/b/O.app", old),
              "\n\nIcon=/b/O.app/i.png\n\n");
    // An entry written on Windows: the CR stays at each line's end and never enters a value.
    EXPECT_EQ(startup::repoint_entry("[Desktop Entry]\r\nExec=/a/Orvane.app/run %U\r\nTryExec=/a/Orvane.app/run\r\n"
                                     "Icon=/a/Orvane.app\r\nIcon[fr]=/a/Orvane.app/i.png\r\nName=x\n"
                                     "Icon[de]=/a/Orvane.app/i.png\r",
                                     "/b/O.app", old),
              "[Desktop Entry]\r\nExec=/b/O.app/run %U\r\nTryExec=/b/O.app/run\r\nIcon=/b/O.app\r\n"
              "Icon[fr]=/b/O.app/i.png\r\nName=x\nIcon[de]=/b/O.app/i.png\r");
}

}  // namespace
