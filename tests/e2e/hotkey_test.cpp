// The selected-text hotkey in the real application: a double Ctrl+C pressed through XTest while
// the window is hidden brings it forward with the clipboard's text translated, as does the test
// hook's "copy" line. Nothing typed meanwhile is kept anywhere.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "e2e/model_server_config.hpp"
#include "e2e/running_app.hpp"
#include "fakes/fake_model_server.hpp"
#include "support/clipboard_owner.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Waits for the page's translation to show the last expected text, keeping every text shown.
const std::string watch_output = R"JS(
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const output = document.getElementById('output');
const shown = [];
const end = Date.now() + 150000;
while (Date.now() < end) {
  const value = output.value;
  if (value && shown[shown.length - 1] !== value) shown.push(value);
  if (value === 'Good morning') break;
  await sleep(50);
}
return { shown, input: document.getElementById('input').value };
)JS";

// The test session's keyboard, driven through XTest by key code.
class Keyboard {
public:
    Keyboard() : display_(XOpenDisplay(nullptr)) {}
    ~Keyboard() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    void copy_press() {
        const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L), c = XKeysymToKeycode(display_, XK_c);
        for (auto [key, down] : {std::pair{ctrl, true}, {c, true}, {c, false}, {ctrl, false}}) {
            XTestFakeKeyEvent(display_, key, down ? True : False, CurrentTime);
        }
        XSync(display_, False);
    }

    void type(const std::string& letters) {
        for (char ch : letters) {
            const KeyCode key = XKeysymToKeycode(display_, XStringToKeysym(std::string(1, ch).c_str()));
            XTestFakeKeyEvent(display_, key, True, CurrentTime);
            XTestFakeKeyEvent(display_, key, False, CurrentTime);
        }
        XSync(display_, False);
    }

private:
    Display* display_;
};

class HotkeyTest : public AppTest {
protected:
    fakes::FakeModelServer server;

    // Appends "frame" lines until the frame log reports the window as visible or not.
    bool window_becomes(bool visible) {
        const std::string want = visible ? "true" : "false";
        for (int i = 0; i < 60; ++i) {
            app.command("frame");
            auto lines = app.frame_lines(++frames_);
            if (lines.size() < frames_) return false;
            const std::string& last = lines.back();
            auto end = last.rfind(' ');
            auto start = last.rfind(' ', end - 1);
            if (last.substr(start + 1, end - start - 1) == want) return true;
        }
        return false;
    }

    std::size_t requests_for(const std::string& text) {
        std::size_t n = 0;
        for (const auto& r : server.requests()) {
            if (r.path == "/v1/chat/completions" && r.body.find(text) != std::string::npos) ++n;
        }
        return n;
    }

    bool eventually_requested(const std::string& text) {
        auto end = std::chrono::steady_clock::now() + 60s;
        while (requests_for(text) == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        return requests_for(text) > 0;
    }

    std::size_t frames_ = 0;
};

TEST_F(HotkeyTest, DoubleCopyAndTheCopyLineBringTheClipboardTextTranslated) {
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.ok());
    server.on("/v1/models", fakes::Reply::models({"hy-mt1.5-7b"}));
    server.on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"fr","text":"Hello world"})"));
    fs::path home = dir.path() / "home";
    write_model_server_config(home, server.base_url());

    app.set_page_script(watch_output);
    app.start();
    ASSERT_TRUE(window_becomes(true)) << app.output();
    // The page asks the server for its models once its script runs: the event listeners are set.
    auto end = std::chrono::steady_clock::now() + 60s;
    while (server.request_count() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);

    app.command("hide");
    ASSERT_TRUE(window_becomes(false));
    support::ClipboardOwner first("Bonjour tout le monde");
    ASSERT_TRUE(first.owns());

    // Keys typed while hidden reach no window of ours and are kept nowhere.
    const std::string secret = "qzjxkvwqzjxk";
    keyboard.type(secret);

    keyboard.copy_press();
    std::this_thread::sleep_for(600ms);
    keyboard.copy_press();
    EXPECT_TRUE(window_becomes(false)) << "presses 600 ms apart are no double press";
    EXPECT_EQ(requests_for("Bonjour tout le monde"), 0u);

    // Well apart from the last press, so that only the next two pair up.
    std::this_thread::sleep_for(600ms);
    keyboard.copy_press();
    std::this_thread::sleep_for(100ms);
    keyboard.copy_press();
    ASSERT_TRUE(window_becomes(true)) << app.output();
    ASSERT_TRUE(eventually_requested("Bonjour tout le monde")) << app.output();

    app.command("hide");
    ASSERT_TRUE(window_becomes(false));
    server.on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"de","text":"Good morning"})"));
    first.stop();
    support::ClipboardOwner second("Guten Morgen");
    ASSERT_TRUE(second.owns());
    app.command("copy");
    ASSERT_TRUE(window_becomes(true)) << app.output();

    auto outcome = app.page_result(180s);
    ASSERT_TRUE(outcome.has_value()) << app.output();
    ASSERT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    const auto& r = (*outcome)["result"];
    EXPECT_EQ(r["shown"], nlohmann::json::array({"Hello world", "Good morning"})) << r.dump();
    EXPECT_EQ(r["input"], "Guten Morgen");
    EXPECT_EQ(requests_for("Bonjour tout le monde"), 1u);
    EXPECT_EQ(requests_for("Guten Morgen"), 1u);

    app.stop();
    EXPECT_EQ(app.output().find(secret), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content.find(secret), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace e2e
