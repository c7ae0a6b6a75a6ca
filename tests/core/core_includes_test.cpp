// The core library must build without any desktop toolkit: it never includes GTK, GDK,
// GLib (with GIO and GObject) or WebKit headers, and it stands on its own: every file of ours it
// includes lies under core/.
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

const std::regex kQuotedInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");

// "file:line: text" for every quoted include under `root` that names no file under `root`
// (looked up beside the including file, then from `root`, as the compiler does).
std::vector<std::string> includes_from_outside(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        for (int number = 1; std::getline(in, line); ++number) {
            if (!std::regex_search(line, match, kQuotedInclude)) continue;
            const fs::path named = match[1].str();
            bool inside = false;
            for (const fs::path& base : {entry.path().parent_path(), root}) {
                const fs::path candidate = fs::weakly_canonical(base / named);
                const auto relative = candidate.lexically_relative(fs::weakly_canonical(root));
                if (fs::exists(candidate) && !relative.empty() && *relative.begin() != "..") inside = true;
            }
            if (!inside) found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(number) + ": " + line);
        }
    }
    return found;
}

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

TEST(CoreIncludes, CoreIncludesNothingOutsideItself) {
    auto found = includes_from_outside(fs::path(ORVANE_SOURCE_DIR) / "core");
    std::string listing;
    for (const auto& f : found) listing += "\n  core/" + f;
    EXPECT_TRUE(found.empty()) << "core includes files from outside core/:" << listing;
}

}  // namespace
