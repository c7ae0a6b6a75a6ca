#pragma once
// A private compatibility-API setup for one test: a temporary HOME, a resource root of its own
// (a copy of the launcher script and a link to the built `ov-compat`, so that servers of tests
// running in parallel never match each other's command lines), and a free port.

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "compat/port.hpp"
#include "compat/server.hpp"
#include "fakes/fake_model_server.hpp"
#include "http/client.hpp"
#include "process/process.hpp"
#include "process/spawn.hpp"
#include "support/loopback.hpp"
#include "support/scoped_env.hpp"

namespace compat_test {

class CompatSandbox {
public:
    CompatSandbox() {
        std::filesystem::create_directories(root_.path() / "scripts");
        std::filesystem::copy_file(std::filesystem::path(ORVANE_SOURCE_DIR) / "resources/scripts/compat_api.py",
                                   script());
        std::filesystem::create_symlink(std::filesystem::path(ORVANE_BIN_DIR) / "ov-compat", program());
    }
    ~CompatSandbox() { compat::stop_compat(); }
    CompatSandbox(const CompatSandbox&) = delete;
    CompatSandbox& operator=(const CompatSandbox&) = delete;

    const std::filesystem::path& home() const { return home_.path(); }
    std::string root() const { return root_.path().string(); }
    std::string script() const { return (root_.path() / "scripts/compat_api.py").string(); }
    std::string program() const { return (root_.path() / "ov-compat").string(); }
    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // config.toml with the local server at `base_url`, and the on-device route off or, given
    // `ane_helper`, on with that helper.
    void use_model_server(const std::string& base_url, const std::optional<std::string>& ane_helper = std::nullopt) const {
        std::filesystem::create_directories(home() / ".config/orvane");
        std::ofstream(home() / ".config/orvane/config.toml")
            << "base_url = \"" << base_url << "\"\napi_key = \"k\"\nmodel = \"m\"\n\n[targets]\nen = \"English\"\n\n[ane]\n"
            << (ane_helper ? "enabled = true\nhelper = \"" + *ane_helper + "\"\n" : "enabled = false\n");
    }

private:
    support::TempHome home_;
    support::TempDir root_;
    int port_ = support::free_loopback_port();
    support::ScopedEnv ov_root_{"OV_ROOT", root_.path().string()};
    support::ScopedEnv port_env_{"OV_COMPAT_PORT", std::to_string(port_)};
};

// A server run through the launcher as spawn_compat does, with the key in the environment, and
// waited for until its port proves it ours.
class RunningServer {
public:
    RunningServer(const CompatSandbox& sandbox, std::string key, std::vector<std::string> more_args = {},
                  std::vector<std::pair<std::string, std::string>> more_env = {})
        : key_(std::move(key)) {
        std::vector<std::string> argv = {"/usr/bin/python3", sandbox.script(), "--host", "127.0.0.1"};
        argv.insert(argv.end(), more_args.begin(), more_args.end());
        more_env.emplace_back("OV_COMPAT_KEY", key_);
        auto started = process::spawn(process::SpawnOptions{
            .argv = argv,
            .env = std::move(more_env),
            .new_group = true,
            .err = process::Stdio::pipe,
        });
        if (!started) std::abort();
        pid_ = started->pid;
        err_ = std::move(started->err);
        base_ = sandbox.origin();
        for (int i = 0; i < 200 && compat::probe_port(static_cast<std::uint16_t>(sandbox.port()), key_) != compat::PortState::Ours; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~RunningServer() { stop(); }
    // Ends the server; what it wrote on standard error.
    std::string stop() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            process::wait_status(pid_);
            pid_ = 0;
            char buffer[4096];
            for (ssize_t got; (got = ::read(err_.get(), buffer, sizeof buffer)) > 0;) errors_.append(buffer, static_cast<std::size_t>(got));
        }
        return errors_;
    }
    std::string url(const std::string& path) const { return base_ + path; }
    const std::string& key() const { return key_; }
    // The server's process (0 once stopped).
    pid_t pid() const { return pid_; }

private:
    std::string key_;
    pid_t pid_ = 0;
    process::Fd err_;
    std::string base_;
    std::string errors_;
};

// A chat-completions fake that translates each text as "es[<text>]"; a text beginning with
// "slow" is answered after a pause, so later texts finish first.
inline void answer_from_body(fakes::FakeModelServer& server) {
    server.on("/v1/chat/completions", [](const fakes::RecordedRequest& request) {
        auto body = nlohmann::json::parse(request.body, nullptr, false);
        std::string prompt = body.is_object() ? body["messages"].back()["content"].get<std::string>() : "";
        const std::string marker = "Text to translate:\n";
        std::string text = prompt.substr(prompt.find(marker) + marker.size());
        if (text.starts_with("slow")) std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return fakes::Reply::chat("es[" + text + "]");
    });
}

inline http::Outcome send(const std::string& method, const std::string& url, std::vector<http::Header> headers = {},
                          std::string body = {}) {
    http::Request request;
    request.method = method == "GET" ? http::Method::Get : method == "DELETE" ? http::Method::Delete : http::Method::Post;
    request.url = url;
    request.headers = std::move(headers);
    request.body = std::move(body);
    request.timeout = std::chrono::seconds(30);
    return http::send(request);
}

}  // namespace compat_test
