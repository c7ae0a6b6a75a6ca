#pragma once
// A private page-translation setup for one test: a temporary HOME, a resource root holding a
// copy of the browser files (so that servers of parallel tests never match each other's script
// path), the server on a free loopback port, and a launcher that records instead of starting.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/launcher.hpp"
#include "browser/translate_server.hpp"
#include "support/loopback.hpp"
#include "support/scoped_env.hpp"

namespace browser_test {

class RecordingLauncher final : public browser::Launcher {
public:
    util::Result<void, std::string> start(const std::vector<std::string>& argv) override {
        std::lock_guard lock(mutex_);
        started_.push_back(argv);
        if (failure_) return util::err(*failure_);
        return {};
    }
    void fail_with(std::string error) { failure_ = std::move(error); }
    std::vector<std::vector<std::string>> started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> started_;
    std::optional<std::string> failure_;
};

class BrowserSandbox {
public:
    BrowserSandbox() {
        std::filesystem::copy(std::filesystem::path(ORVANE_SOURCE_DIR) / "resources/browser", root_.path() / "browser",
                              std::filesystem::copy_options::recursive);
        // The scripts' shared reader of test switches.
        std::filesystem::create_directory(root_.path() / "scripts");
        std::filesystem::copy(std::filesystem::path(ORVANE_SOURCE_DIR) / "resources/scripts/ov_switches.py",
                              root_.path() / "scripts/ov_switches.py");
        browser::set_launcher(&launcher);
    }
    ~BrowserSandbox() {
        browser::set_launcher(nullptr);
        browser::stop_translate_servers();
    }
    BrowserSandbox(const BrowserSandbox&) = delete;
    BrowserSandbox& operator=(const BrowserSandbox&) = delete;

    const std::filesystem::path& home() const { return home_.path(); }
    std::filesystem::path root() const { return root_.path(); }
    std::string script() const { return (root_.path() / "browser/translate_server.py").string(); }
    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    RecordingLauncher launcher;

private:
    support::TempHome home_;
    support::TempDir root_;
    int port_ = support::free_loopback_port();
    support::ScopedEnv ov_root_{"OV_ROOT", root_.path().string()};
    support::ScopedEnv port_env_{"OV_TEST_TRANSLATE_PORT", std::to_string(port_)};
    support::ScopedEnv loopback_{"OV_TEST_FETCH_LOOPBACK", std::nullopt};
    // What the application passes to its scripts, for servers a test starts by itself.
    support::ScopedEnv overrides_{"OV_TEST_OVERRIDES", "1"};
};

}  // namespace browser_test
