// The overlay script on an X server of the test's own: a window shows known words, xdotool drags
// over them as a user marks an area, and the script's own window beside the area must show them
// as a stand-in `ov` translated them (upper-cased), read back from the screen by Tesseract.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "process/process.hpp"
#include "process/spawn.hpp"
#include "support/own_xvfb.hpp"
#include "support/pointer_grab.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kScript = fs::path(ORVANE_SOURCE_DIR) / "resources/scripts/screen_translate.py";

// Records its arguments, then answers its input upper-cased.
constexpr const char* kOv = R"(#!/usr/bin/python3
import os, sys
with open(os.environ["OV_RECORD"], "a") as f:
    f.write(" ".join(sys.argv[1:]) + "\n")
sys.stdout.write(sys.stdin.read().upper() + "\n")
)";

// Two known words, large and black on white, in a borderless window at (20, 20), 300 x 100.
constexpr const char* kWords = R"(import tkinter
root = tkinter.Tk(className="knownwords")
root.overrideredirect(True)
root.geometry("300x100+20+20")
tkinter.Label(root, text="quiet harbor", font=("DejaVu Sans", 28), background="white",
              foreground="black").pack(expand=True, fill="both")
root.mainloop()
)";

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OverlayScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        fs::create_directories(dir.path() / "tools");
        fs::create_directories(home());
        fs::create_directories(tmp());
        std::ofstream(dir.path() / "tools/ov") << kOv;
        fs::permissions(dir.path() / "tools/ov", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        env = {{"DISPLAY", server.display()},
               {"HOME", home().string()},
               {"TMPDIR", tmp().string()},
               {"OV_RECORD", (dir.path() / "ov-calls").string()},
               {"PATH", (dir.path() / "tools").string() + ":" + (path ? path : "/usr/bin:/bin")}};
    }

    void TearDown() override {
        for (pid_t group : groups) {
            ::kill(-group, SIGKILL);
            (void)process::wait_status(group);
        }
    }

    fs::path home() const { return dir.path() / "home"; }
    fs::path tmp() const { return dir.path() / "tmp"; }

    // A program's standard output, run to its end on the test's display.
    std::string output_of(const std::string& program, std::vector<std::string> args) {
        process::Command command;
        command.program = program;
        command.args = std::move(args);
        command.env = env;
        auto done = process::run(command);
        return done && done->status.success() ? done->out : std::string();
    }

    // Starts a program on the test's display, in a group of its own that the test ends.
    process::Child start(std::vector<std::string> argv, process::Stdio in = process::Stdio::null) {
        process::SpawnOptions options;
        options.argv = std::move(argv);
        options.env = env;
        options.new_group = true;
        options.in = in;
        options.out = process::Stdio::pipe;
        options.err = process::Stdio::null;
        auto child = process::spawn(options);
        if (!child) return {};
        groups.push_back(child->pid);
        return std::move(child).value();
    }

    // The first visible window whose class matches `pattern`, waited for; empty when none came.
    std::string window_of_class(const std::string& pattern) {
        auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            std::string found = output_of("xdotool", {"search", "--onlyvisible", "--class", pattern});
            if (!found.empty()) return found.substr(0, found.find('\n'));
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    void show_words() {
        words = start({"/usr/bin/python3", "-c", kWords});
        ASSERT_FALSE(window_of_class("^knownwords$").empty());
    }

    // Starts the overlay and hands it `line`; it then waits for the user to mark an area.
    void start_overlay(const std::string& line) {
        overlay = start({"/usr/bin/python3", "-B", kScript.string(), "--wait"}, process::Stdio::pipe);
        ASSERT_GT(overlay.pid, 0);
        ASSERT_EQ(::write(overlay.in.get(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ASSERT_TRUE(support::pointer_becomes(true, server.display())) << "the selection tool holds the pointer";
    }

    // Drags from above-left of the known words to below-right of them, in steps a user's hand
    // would make (the selection tool follows the pointer as it moves).
    void drag_over_words() {
        std::vector<std::string> args = {"mousemove", "10", "10", "sleep", "0.2", "mousedown", "1", "sleep", "0.2"};
        for (int x : {100, 200, 300, 330}) {
            for (std::string arg : {std::string("mousemove"), std::to_string(x), std::to_string(x * 130 / 330),
                                    std::string("sleep"), std::string("0.1")}) {
                args.push_back(arg);
            }
        }
        for (const char* arg : {"sleep", "0.2", "mouseup", "1"}) args.emplace_back(arg);
        output_of("xdotool", args);
    }

    // What Tesseract reads in the overlay's window, once it reads `wanted` there or the time is up.
    std::string result_window_text(const std::string& wanted, std::string& window) {
        window = window_of_class("^tk$");
        if (window.empty()) return {};
        const fs::path picture = dir.path() / "result.png";
        std::string text;
        auto end = std::chrono::steady_clock::now() + 60s;
        while (text.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
            // Read each time: a loaded machine may show the window before its final place and size.
            std::string geometry = output_of("xdotool", {"getwindowgeometry", "--shell", window});
            // Lines such as "WIDTH=162".
            auto value = [&](const std::string& key) {
                auto at = geometry.find(key + "=");
                if (at == std::string::npos) return std::string("0");
                at += key.size() + 1;
                return geometry.substr(at, geometry.find('\n', at) - at);
            };
            output_of(ORVANE_BIN_DIR "/screen-grab",
                      {"--wait", "20", picture.string(), value("X"), value("Y"), value("WIDTH"), value("HEIGHT")});
            text = output_of("tesseract", {picture.string(), "stdout"});
        }
        return text;
    }

    // The overlay's exit status once it has ended by itself; none when it is still running.
    std::optional<int> overlay_exit() {
        auto end = std::chrono::steady_clock::now() + 60s;
        int status = 0;
        while (::waitpid(overlay.pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(50ms);
        }
        std::erase(groups, overlay.pid);
        return status;
    }

    // What the overlay wrote on its standard output (it has ended).
    std::string overlay_output() {
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(overlay.out.get(), buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        return out;
    }

    support::OwnXvfb server;
    support::TempDir dir;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<pid_t> groups;
    process::Child words;
    process::Child overlay;
};

TEST_F(OverlayScriptTest, TheMarkedWordsAreShownTranslatedBesideTheAreaUntilTheInputEnds) {
    show_words();
    start_overlay("[\"fr\",1]\n");
    drag_over_words();

    std::string window;
    std::string shown = result_window_text("QUIET HARBOR", window);
    EXPECT_NE(shown.find("QUIET HARBOR"), std::string::npos) << shown;
    EXPECT_EQ(read_text(dir.path() / "ov-calls"), "translate --to fr -\n");

    // The application closing the overlay's input closes the window and ends it.
    overlay.in.close();
    auto status = overlay_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(overlay_output(), "") << "nothing it read or translated reaches the application's output";
    EXPECT_TRUE(fs::is_empty(tmp())) << "the captured area is removed";
}

TEST_F(OverlayScriptTest, ANullTargetTakesThePictureLanguageAndAClickClosesTheWindow) {
    fs::create_directories(home() / ".config/orvane");
    std::ofstream(home() / ".config/orvane/settings.json") << R"({"picture_lang": "fr"})";
    show_words();
    start_overlay("[null,1]\n");
    drag_over_words();

    std::string window;
    std::string shown = result_window_text("QUIET HARBOR", window);
    EXPECT_NE(shown.find("QUIET HARBOR"), std::string::npos) << shown;
    EXPECT_EQ(read_text(dir.path() / "ov-calls"), "translate --to fr -\n");

    output_of("xdotool", {"mousemove", "--window", window, "5", "5", "click", "1"});
    auto status = overlay_exit();
    ASSERT_TRUE(status.has_value()) << "a click closes the window, with the input still open";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST_F(OverlayScriptTest, EscapeWhileMarkingEndsItWithNothingTranslatedOrShown) {
    start_overlay("[\"fr\",1]\n");
    // The selection tool looks at the keys held down as it draws: Escape stays down until it ends.
    output_of("xdotool", {"keydown", "Escape"});
    auto status = overlay_exit();
    output_of("xdotool", {"keyup", "Escape"});
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_FALSE(fs::exists(dir.path() / "ov-calls"));
    EXPECT_EQ(output_of("xdotool", {"search", "--onlyvisible", "--class", "^tk$"}), "");
}

TEST_F(OverlayScriptTest, EndOfInputWhileMarkingEndsItAndItsSelectionTool) {
    start_overlay("[\"fr\",1]\n");
    overlay.in.close();

    auto status = overlay_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(support::pointer_becomes(false, server.display())) << "the selection tool has let the pointer go";
    EXPECT_FALSE(fs::exists(dir.path() / "ov-calls"));
}

}  // namespace
