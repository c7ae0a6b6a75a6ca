#pragma once
// A private Voxen setup for one test: a temporary HOME, a resource root of its own (holding a
// link to the built `ov-voxen` or a small fake under that name), and a free port. Servers of
// tests running in parallel never match each other's command lines, since the executable path
// and the data folder differ.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/loopback.hpp"
#include "support/scoped_env.hpp"
#include "voxen/server.hpp"

namespace voxen_test {

// Fakes of the server, each a Python script taking the real one's arguments. {mode} is one of:
// "answer" (proves the key at once), "stubborn" (also notes each SIGTERM in the file "record"
// beside itself and goes on), "slow" (opens its port only after 3 s), "sleep" (never listens).
inline std::string fake_server(const std::string& mode) {
    return R"(#!/usr/bin/python3
import hashlib, hmac, json, os, signal, sys, time
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, urlsplit
MODE = ")" + mode + R"("
port = int(sys.argv[2])
key = os.environ.get("OV_VOXEN_KEY", "").encode()
record = os.path.join(os.path.dirname(os.path.abspath(__file__)), "record")
if MODE == "stubborn":
    signal.signal(signal.SIGTERM, lambda *_: open(record, "a").write("TERM\n"))
if MODE == "sleep":
    time.sleep(600)
if MODE == "slow":
    time.sleep(3)
class Hello(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        nonce = parse_qs(urlsplit(self.path).query).get("nonce", [""])[0]
        body = json.dumps({"hmac": hmac.new(key, nonce.encode(), hashlib.sha256).hexdigest()}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
HTTPServer(("127.0.0.1", port), Hello).serve_forever()
)";
}

class VoxenSandbox {
public:
    // With the built server as the executable.
    VoxenSandbox() { std::filesystem::create_symlink(std::filesystem::path(ORVANE_BIN_DIR) / "ov-voxen", executable()); }
    // With a fake of fake_server(mode), or for "" a link to nothing: the root names a program
    // that is missing.
    explicit VoxenSandbox(const std::string& fake_mode) {
        if (fake_mode.empty()) {
            std::filesystem::create_symlink(root_.path() / "gone", executable());
            return;
        }
        std::ofstream(executable()) << fake_server(fake_mode);
        ::chmod(executable().c_str(), 0755);
    }
    ~VoxenSandbox() { voxen::stop_voxen(); }
    VoxenSandbox(const VoxenSandbox&) = delete;
    VoxenSandbox& operator=(const VoxenSandbox&) = delete;

    const std::filesystem::path& home() const { return home_.path(); }
    std::string root() const { return root_.path().string(); }
    std::string executable() const { return root() + "/ov-voxen"; }
    std::string folder() const { return home().string() + "/Library/Application Support/Orvane/voxen"; }
    int port() const { return port_; }
    std::string port_text() const { return std::to_string(port_); }
    std::string url() const { return "http://127.0.0.1:" + port_text(); }
    std::filesystem::path record() const { return root_.path() / "record"; }

private:
    support::TempHome home_;
    support::TempDir root_;
    int port_ = support::free_loopback_port();
    support::ScopedEnv ov_root_{"OV_ROOT", root_.path().string()};
    support::ScopedEnv port_env_{"OV_VOXEN_PORT", std::to_string(port_)};
};

}  // namespace voxen_test
