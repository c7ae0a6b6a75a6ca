#pragma once
// Both loopback servers started for a test on free ports, in a HOME of their own beside a fake
// model server, with the requests another client makes beside a crowd, and a crowd of raw
// connections held open.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_ane.hpp"
#include "fakes/fake_model_server.hpp"
#include "server_harness.hpp"
#include "support/scoped_env.hpp"

namespace server_test {

namespace fs = std::filesystem;

inline const std::string kCompatKey = "slow-test-key:fx";
inline const std::string kVoxenKey = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// A server with the requests another client makes beside the crowd.
struct Served {
    std::unique_ptr<RunningProgram> program;
    std::string probe;    // /health, or Voxen's hello
    std::string request;  // a DeepL translation, or Voxen's status
    // The request that makes the server work, with a body of about `bytes`: a DeepL translation,
    // or Voxen's settings saved (a long list of languages).
    std::function<std::string(std::size_t bytes, bool closes)> work;
};

class Servers {
public:
    Servers() {
        raise_descriptor_limit();
        model_.on("/v1/chat/completions", fakes::Reply::chat("Hola"));
        model_.set_recording(false);
        fs::create_directories(home_.path() / ".config/orvane");
        // Run through a link of this test's own: tests of the application stop every server
        // started from the build's own path.
        fs::create_symlink(fs::path(ORVANE_BIN_DIR) / "ov-compat", home_.path() / "ov-compat");
        write_config(false);
    }

    fakes::FakeModelServer& model() { return model_; }
    fakes::FakeAne& on_device() { return ane_; }

    // Translations go to the on-device helper first (the fake one), then to the model server.
    void use_on_device() { write_config(true); }

    // `descriptor_limit`: the server's own limit on open files (0: this process's). `lan`: it
    // listens on every address, each other device with a bound of its own.
    Served compat(int descriptor_limit = 0, bool lan = false) {
        const int port = support::free_loopback_port();
        const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
        auto translation = [host](const std::string& text, bool closes) {
            const std::string body = "text=" + text + "&target_lang=ES&source_lang=EN";
            return "POST /v2/translate HTTP/1.1\r\n" + host + "Authorization: DeepL-Auth-Key " + kCompatKey +
                   "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n" + (closes ? "Connection: close\r\n" : "") + "\r\n" + body;
        };
        return Served{std::make_unique<RunningProgram>(
                          limited(descriptor_limit, {(home_.path() / "ov-compat").string(), "--host", lan ? "0.0.0.0" : "127.0.0.1"}),
                          std::vector<std::pair<std::string, std::string>>{{"OV_COMPAT_KEY", kCompatKey},
                                                                           {"OV_COMPAT_PORT", std::to_string(port)},
                                                                           {"HOME", home_.path().string()}},
                          port),
                      "GET /health HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", translation("Hello", true),
                      [translation](std::size_t bytes, bool closes) { return translation(std::string(bytes, 'a'), closes); }};
    }

    Served voxen(int descriptor_limit = 0) {
        const int port = support::free_loopback_port();
        const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
        const std::string auth = "Authorization: Bearer " + kVoxenKey + "\r\n";
        return Served{std::make_unique<RunningProgram>(
                          limited(descriptor_limit, {std::string(ORVANE_BIN_DIR) + "/ov-voxen", "--port", std::to_string(port),
                                                     "--data-dir", (home_.path() / "voxen").string()}),
                          std::vector<std::pair<std::string, std::string>>{{"OV_VOXEN_KEY", kVoxenKey}}, port),
                      "GET /v1/hello?nonce=abc HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
                      "GET /v1/status HTTP/1.1\r\n" + host + auth + "Connection: close\r\n\r\n",
                      [host, auth](std::size_t bytes, bool closes) {
                          std::string languages;
                          for (std::size_t i = 0; i < bytes / 5; ++i) languages += i == 0 ? "\"en\"" : ",\"en\"";
                          const std::string body = R"({"languages":[)" + languages + "]}";
                          return "POST /v1/settings HTTP/1.1\r\n" + host + auth + "Content-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n" + (closes ? "Connection: close\r\n" : "") + "\r\n" + body;
                      }};
    }

    Served start(const std::string& server, int descriptor_limit = 0) {
        return server == "ov-compat" ? compat(descriptor_limit) : voxen(descriptor_limit);
    }

private:
    static std::vector<std::string> limited(int descriptor_limit, std::vector<std::string> argv) {
        if (descriptor_limit <= 0) return argv;
        std::vector<std::string> wrapped{"/bin/sh", "-c", "ulimit -n " + std::to_string(descriptor_limit) + " && exec \"$@\"", "sh"};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

    void write_config(bool on_device) {
        std::ofstream(home_.path() / ".config/orvane/config.toml")
            << "base_url = \"" << model_.base_url() << "\"\napi_key = \"k\"\nmodel = \"m\"\n\n[targets]\nes = \"Spanish\"\n\n[ane]\nenabled = "
            << (on_device ? "true\nhelper = \"" + ane_.path().string() + "\"\n" : "false\n");
    }

    fakes::FakeModelServer model_;
    fakes::FakeAne ane_;
    support::TempDir home_;
};

// Connections held open by the crowd; closed on destruction.
struct Crowd {
    std::vector<int> fds;
    Crowd() = default;
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;
    ~Crowd() {
        for (int fd : fds) ::close(fd);
    }
    // Whether the server has closed each (the test reads nothing else from them).
    std::vector<bool> closed() const {
        std::vector<bool> result;
        for (int fd : fds) {
            pollfd one{fd, POLLIN, 0};
            char byte;
            result.push_back(::poll(&one, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0);
        }
        return result;
    }
};

}  // namespace server_test
