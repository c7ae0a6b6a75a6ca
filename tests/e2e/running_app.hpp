#pragma once
// The real application, started in a temporary HOME on the test session's display and driven
// through its test hooks: the test-command file, the frame log and the page script.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/scoped_env.hpp"

namespace e2e {

using namespace std::chrono_literals;

class RunningApp {
public:
    // `home` holds HOME and the XDG folders; the hook files lie beside it in `work`.
    RunningApp(std::filesystem::path home, std::filesystem::path work);
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    // Runs `script` in the page once it has loaded (the body of an async function).
    void set_page_script(const std::string& script);

    // Gives the application a resource root of its own in which the named helper scripts
    // (file name → Python source) replace those of the source tree; everything else is linked
    // from the source tree. Answers the root's scripts folder.
    std::filesystem::path replace_scripts(const std::map<std::string, std::string>& scripts);

    // The locale the application starts in (LANG); LANGUAGE, LC_ALL and LC_MESSAGES are always
    // unset, so the machine's own language never reaches a test that does not name one.
    void set_locale(const std::string& lang) { locale_ = lang; }

    // Runs `program` instead of the build's bin/orvane.
    void set_program(std::filesystem::path program) { program_ = std::move(program); }
    // One more environment entry for the application (it replaces an inherited one).
    void set_env(const std::string& name, const std::string& value) { extra_env_[name] = value; }

    // Starts the application; the frame log and page result of an earlier run are cleared.
    // Unless the test names a feed of its own, its update checks go to a closed loopback port.
    // The application starts its Voxen server on the port the page can reach (8768) instead of
    // a free port of the test's own.
    void use_page_voxen_port() { voxen_port_ = 8768; }
    // Runs its helper servers as `other` does (the same resource root and ports), as a second
    // session of one installed copy would. Call before start().
    void share_servers_with(const RunningApp& other);
    void start();
    // SIGTERM, then SIGKILL if it has not ended within ten seconds; then ends the page-translation
    // and Voxen servers it started. Returns the exit status.
    int stop();
    // Waits (at most `limit`) for the application to end by itself; its exit status, or -1
    // when it was still running and had to be stopped.
    int stop_waiting(std::chrono::milliseconds limit);

    // Sends `signal` to the running application.
    void send_signal(int signal);

    // Appends one line to the test-command file.
    void command(const std::string& line);
    // Empties the test-command file.
    void truncate_commands();

    // Waits until the frame log holds at least `count` lines; returns the lines it holds then.
    std::vector<std::string> frame_lines(std::size_t count, std::chrono::milliseconds timeout = 30s);
    // Waits for the page script's outcome: {"result": ...} or {"error": "..."}.
    std::optional<nlohmann::json> page_result(std::chrono::milliseconds timeout = 60s);

    // Saves a picture of the window as `file_name` in the build's test-artifacts folder;
    // answers its path, or an empty path when the window or the picture could not be had.
    std::filesystem::path keep_window_picture(const std::string& file_name);

    std::filesystem::path window_json() const;
    // What the application printed, for failure messages.
    std::string output() const;

private:
    int end_app();

    std::filesystem::path home_;
    std::filesystem::path work_;
    std::string locale_ = "C.UTF-8";
    pid_t pid_ = -1;
    int translate_port_ = 0;
    std::filesystem::path program_;
    std::map<std::string, std::string> extra_env_;
    int voxen_port_ = 0;
};

// Processes whose arguments include `path`.
std::vector<pid_t> processes_running(const std::string& path);

// What page scripts start with: element lookup `$(id)`, `sleep(ms)`, `violations` (the
// security-policy violations seen) and `until(fn, ms)`, a wait for a condition that answers
// whether it came true in time.
extern const char* const kPageHelpers;

// True when the test session offers a display to open windows on.
bool have_display();

// The processes running `executable`.
std::vector<pid_t> processes_of(const std::filesystem::path& executable);

// Runs a program with its arguments and waits for it; its exit status, or -1.
int run_program(const std::vector<std::string>& argv);

// Reads a whole file; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);

// Waits until `done` answers true (checked every 100 ms); whether it did within `timeout`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);

// Each test gets an application of its own in a fresh temporary folder; without a display the
// test is skipped.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_display()) GTEST_SKIP() << "needs a display (run through tools/in-test-session)";
    }
    support::TempDir dir;
    RunningApp app{dir.path() / "home", dir.path() / "work"};
};

}  // namespace e2e
