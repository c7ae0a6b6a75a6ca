// The core library must build without any desktop toolkit: it never includes GTK, GDK,
// GLib (with GIO and GObject) or WebKit headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::regex kToolkitInclude(R"(^\s*#\s*include\s*[<"]\s*(gtk|gdk|glib|gio|gobject|webkit|javascriptcore))",
                                 std::regex::icase);

bool includes_toolkit(const std::string& line) { return std::regex_search(line, kToolkitInclude); }

// "file:line: text" for every offending include under `root`.
std::vector<std::string> toolkit_includes(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (includes_toolkit(line)) {
                found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(number) + ": " + line);
            }
        }
    }
    return found;
}

TEST(CoreIncludes, RecognisesToolkitIncludes) {
    struct Case {
        const char* line;
        bool toolkit;
    };
    const std::vector<Case> cases = {
        {"#include <gtk/gtk.h>", true},
        {"  #  include <gdk/gdkx.h>", true},
        {"#include <glib.h>", true},
        {"#include <glib-object.h>", true},
        {"#include <gio/gio.h>", true},
        {"#include <webkit2/webkit2.h>", true},
        {"#include \"WebKit/WebKit.h\"", true},
        {"#include <cld2/public/compact_lang_det.h>", false},
        {"#include \"config/config.hpp\"", false},
        {"// a comment about gtk", false},
    };
    for (const auto& c : cases) EXPECT_EQ(includes_toolkit(c.line), c.toolkit) << c.line;
}

TEST(CoreIncludes, CoreNeverIncludesTheDesktopToolkit) {
    auto found = toolkit_includes(fs::path(ORVANE_SOURCE_DIR) / "core");
    std::string listing;
    for (const auto& f : found) listing += "\n  core/" + f;
    EXPECT_TRUE(found.empty()) << "core includes desktop toolkit headers:" << listing;
}

}  // namespace
