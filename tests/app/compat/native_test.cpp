/*
 * Checks the parts of the compatibility API that live in the application itself: whose server
 * holds a port, the key, the relay status, the record shown to the user and the recognition of
 * server processes. Port checks run against small HTTP listeners inside the test, which stand in
 * for our server or for a stranger. Key and relay checks go through a temporary home, so settings
 * are written and read back for real. The tables hold mostly near misses, because mistaking a
 * stranger for our server would show it as working or give out the key.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <thread>

#include "command_support.hpp"
#include "compat/info.hpp"
#include "compat/key.hpp"
#include "compat/lan_ip.hpp"
#include "compat/port.hpp"
#include "compat/relay_file.hpp"
#include "compat/server.hpp"
#include "compat_sandbox.hpp"
#include "runner/resource_lookup.hpp"
#include "settings/settings.hpp"
#include "util/hmac.hpp"

namespace {

using compat::PortState;

// A listener of the test's own on a free port, answering /health as told.
class HealthListener {
public:
    explicit HealthListener(std::function<void(const httplib::Request&, httplib::Response&)> answer) {
        server_.Get("/health", std::move(answer));
        // One request per connection: stopping never waits for an idle client.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The port is bound before the thread starts, so it is already known here. The constructor
        // then waits until the server runs, because a stop() that came before the loop had begun
        // could leave the destructor's join() waiting.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The listening call returns only after stop(), so the join has to come second.
    ~HealthListener() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// The probe sends a nonce with its request, and a right proof is the HMAC of that nonce under the
// key, so an old answer cannot be replayed.
std::string nonce_of(const httplib::Request& request) { return request.get_param_value("nonce"); }

TEST(CompatPort, TellsOursFromFreeAndBusy) {
    const std::string key = "k-1:fx";
    struct Case {
        std::string name;
        std::function<void(const httplib::Request&, httplib::Response&)> answer;
        // What the probe is told the key is, apart from the key the listener signs with.
        std::optional<std::string> stored;
        PortState state;
    };
    auto json = [](httplib::Response& response, nlohmann::json body) { response.set_content(body.dump(), "application/json"); };
    // Only the first case has everything: status 200, a JSON object, ok true and a proof made with
    // the stored key. Each of the others breaks one or more of these. The last sends a right proof
    // with status 500, and the second has a right proof but no key to check it with; both read as
    // Busy.
    const std::vector<Case> cases = {
        {"right proof", [&](auto& q, auto& r) { json(r, {{"ok", true}, {"proof", util::hmac_sha256_hex(key, nonce_of(q))}}); }, key, PortState::Ours},
        {"no key stored", [&](auto& q, auto& r) { json(r, {{"ok", true}, {"proof", util::hmac_sha256_hex(key, nonce_of(q))}}); }, std::nullopt, PortState::Busy},
        {"wrong proof", [&](auto& q, auto& r) { json(r, {{"ok", true}, {"proof", util::hmac_sha256_hex("other", nonce_of(q))}}); }, key, PortState::Busy},
        {"no proof", [&](auto&, auto& r) { json(r, {{"ok", true}}); }, key, PortState::Busy},
        {"ok false", [&](auto&, auto& r) { json(r, {{"ok", false}}); }, key, PortState::Busy},
        {"not json", [&](auto&, auto& r) { r.set_content("ok", "text/plain"); }, key, PortState::Busy},
        {"an array", [&](auto&, auto& r) { json(r, nlohmann::json::array({true})); }, key, PortState::Busy},
        {"status 500", [&](auto& q, auto& r) { json(r, {{"ok", true}, {"proof", util::hmac_sha256_hex(key, nonce_of(q))}}); r.status = 500; }, key, PortState::Busy},
    };
    for (const auto& c : cases) {
        HealthListener listener(c.answer);
        EXPECT_EQ(compat::probe_port(static_cast<std::uint16_t>(listener.port()), c.stored), c.state) << c.name;
    }
    // Nothing listens on this port, which is the one way to read Free. Any listener that fails the
    // proof is Busy.
    EXPECT_EQ(compat::probe_port(static_cast<std::uint16_t>(support::free_loopback_port()), key), PortState::Free);
}

TEST(CompatPort, ASilentListenerIsBusy) {
    // This socket listens but never accepts. The kernel still completes the connection from the
    // backlog, so the probe connects, gets no answer and has to give up by itself.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero from the initialiser, so the system picks a free one, and getsockname()
    // reads back which.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    EXPECT_EQ(compat::probe_port(ntohs(address.sin_port), "k"), PortState::Busy);
    ::close(fd);
}

TEST(CompatKey, KeepsAGivenKeyAndMakesOneOtherwise) {
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}:fx");
    struct Case {
        std::optional<std::string> stored;
        bool kept;
    };
    // Missing and empty both count as no key. Anything else is kept as it stands, even a single
    // letter, so a key the user chose is not replaced for its shape.
    for (const auto& c : {Case{std::nullopt, false}, Case{"", false}, Case{"any shape at all", true}, Case{"x", true}}) {
        support::TempHome home;
        ASSERT_TRUE(settings::update_settings([&](settings::Settings& s) { s.compat_key = c.stored; }).ok());
        auto key = compat::compat_key();
        ASSERT_TRUE(key.ok()) << key.error();
        if (c.kept) {
            EXPECT_EQ(*key, *c.stored);
        } else {
            EXPECT_TRUE(std::regex_match(*key, shape)) << *key;
            // 32 hex digits, 4 hyphens and the 3 characters of ":fx" make 39.
            EXPECT_EQ(key->size(), 39u);
        }
        // A made key has to be stored before it is returned, or the next call would make another
        // and clients given the first would stop working.
        EXPECT_EQ(settings::read_settings().compat_key, *key);
        EXPECT_EQ(compat::compat_key().value(), *key) << "the key is kept once made";
    }
}

TEST(CompatKey, FormatsTheBytesInReadOrder) {
    const std::uint8_t bytes[16] = {0x00, 0x01, 0x0a, 0xff, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xa0, 0xb0, 0xc0};
    // Hyphens follow bytes 4, 6, 8 and 10. Each byte gives two lower-case digits, so 0x00 stays
    // "00" and 0x0a is "0a", and no bits are changed on the way.
    EXPECT_EQ(compat::format_key(bytes), "00010aff-1020-3040-5060-708090a0b0c0:fx");
}

TEST(CompatKey, FailuresKeepNothing) {
    support::TempHome home;
    // Takes the place of the random source and fails without filling the buffer. Its message must
    // come through unchanged.
    auto failing = [](std::uint8_t (&)[16]) -> util::Result<void, std::string> {
        return util::err(std::string("could not read /dev/urandom: Permission denied"));
    };
    auto refused = compat::compat_key(failing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "could not read /dev/urandom: Permission denied");
    // No key is stored after a failure, so a later call starts afresh and does not find a key made
    // of unfilled bytes.
    EXPECT_EQ(settings::read_settings().compat_key, std::nullopt);

    // Settings that cannot be written (a folder in the file's place): the write error.
    std::filesystem::remove(settings::settings_path());
    std::filesystem::create_directories(settings::settings_path());
    auto unwritten = compat::compat_key();
    ASSERT_FALSE(unwritten.ok());
    EXPECT_TRUE(unwritten.error().starts_with("write error: ")) << unwritten.error();
    // The folder is removed before the last read, so that settings are read as missing and the
    // check sees only what the failed call left.
    std::filesystem::remove_all(settings::settings_path());
    EXPECT_EQ(settings::read_settings().compat_key, std::nullopt);
}

TEST(RelayStatus, AlwaysAnObjectWithTheSwitchesValue) {
    struct Case {
        std::optional<std::string> file;
        nlohmann::ordered_json expected;
    };
    // A missing file, broken JSON and JSON that is not an object all give just the switch. An
    // object whose writer is not running keeps its pid if it had one, but its state becomes
    // "stopped" and its public_base is dropped.
    const std::vector<Case> cases = {
        {std::nullopt, {{"enabled", true}}},
        {"[1, 2]", {{"enabled", true}}},
        {"42", {{"enabled", true}}},
        {"null", {{"enabled", true}}},
        {"not json", {{"enabled", true}}},
        // Whose writer is not a running server of ours (no pid, this test, no such process):
        // never believed, so never "online".
        {R"({"state": "online", "public_base": "https://r.example", "enabled": false})",
         {{"state", "stopped"}, {"enabled", true}}},
        {R"({"state": "online", "pid": )" + std::to_string(::getpid()) + R"(, "public_base": "https://r.example"})",
         {{"state", "stopped"}, {"pid", ::getpid()}, {"enabled", true}}},
        {R"({"state": "signed_out", "pid": 0})", {{"state", "stopped"}, {"pid", 0}, {"enabled", true}}},
    };
    for (const auto& c : cases) {
        support::TempHome home;
        // The switch is on in the settings, so "enabled" must be true even in the case whose file
        // says false.
        ASSERT_TRUE(settings::update_settings([](settings::Settings& s) { s.compat_relay = true; }).ok());
        if (c.file) std::ofstream(compat::relay_file_path()) << *c.file;
        EXPECT_TRUE(compat::relay_file_path().is_absolute());
        EXPECT_EQ(command_support::value_of("relay_status_cmd"), c.expected) << c.file.value_or("(missing)");
    }
}

TEST(CompatInfo, GivesTheExactRecord) {
    compat_test::CompatSandbox sandbox;
    // A fixed address replaces the machine's own, which would differ from one computer to the
    // next.
    compat::set_lan_ip_source([] { return std::optional<std::string>("192.0.2.7"); });
    ASSERT_TRUE(settings::update_settings([](settings::Settings& s) { s.compat_key = "stored:fx"; }).ok());
    const std::string port = std::to_string(sandbox.port());
    // The same launcher as the HTTP server, but in stdio mode and with the interpreter the runner
    // finds.
    const nlohmann::ordered_json stdio = {{"args", {sandbox.script(), "--mcp-stdio"}}, {"command", runner::python()}};

    for (bool lan : {false, true}) {
        ASSERT_TRUE(settings::update_settings([&](settings::Settings& s) { s.compat_lan = lan; }).ok());
        nlohmann::ordered_json urls = {"http://127.0.0.1:" + port};
        // The loopback address stays first, and the network address is added only when the LAN
        // setting is on.
        if (lan) urls.push_back("http://192.0.2.7:" + port);
        nlohmann::ordered_json expected = {
            {"error", nullptr}, {"key", "stored:fx"}, {"lan", lan}, {"mcp_stdio", stdio}, {"urls", urls}};
        // The dumped text is compared, so the order of the keys counts as well as their values. No
        // server runs here: a free port is not an error and the stored key is still shown.
        EXPECT_EQ(command_support::value_of("compat_api_info_cmd").dump(), expected.dump());
    }

    // A stranger on the port gets no key.
    httplib::Server stranger;
    // Answers ok as our server would but gives no proof, so the port reads as busy.
    stranger.Get("/health", [](const httplib::Request&, httplib::Response& r) { r.set_content(R"({"ok":true})", "application/json"); });
    ASSERT_TRUE(stranger.bind_to_port("127.0.0.1", sandbox.port()));
    std::thread serving([&] { stranger.listen_after_bind(); });
    while (!stranger.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto busy = command_support::value_of("compat_api_info_cmd");
    EXPECT_EQ(busy["key"], "");
    EXPECT_EQ(busy["error"], "port busy: another app is using " + port +
                                 ", so no key can work. Free the port and switch the API on again.");
    // Switching on must fail as well, as a server started now could not take the port.
    EXPECT_EQ(command_support::error_of("set_compat_api_cmd", {{"enabled", true}, {"lan", false}}),
              "port " + port + " is used by another app. Free it, then switch the API on again.");
    stranger.stop();
    serving.join();
    // The source outlives this test, so the fixed address is taken out again for those that follow
    // in the same process.
    compat::set_lan_ip_source({});
}

TEST(CompatProcesses, AnInstalledCopysOwnProgramComesFirst) {
    support::TempDir dir;
    const auto contents = dir.path() / "Orvane 2.7.45.app/Contents";
    std::filesystem::create_directories(contents / "MacOS");
    std::filesystem::create_directories(contents / "Resources/scripts");
    // An empty file is enough, as the program only has to exist to be listed.
    std::ofstream(contents / "MacOS/ov-compat") << "";
    // With and without a trailing slash, because finding MacOS beside Resources takes a step up
    // from the root, and a slash at the end can turn that step into one that stays in place.
    for (const std::string& root : {(contents / "Resources").string(), (contents / "Resources").string() + "/"}) {
        support::ScopedEnv ov_root("OV_ROOT", root);
        auto programs = compat::server_programs();
        ASSERT_FALSE(programs.empty()) << root;
        EXPECT_EQ(programs.front(), (contents / "MacOS/ov-compat").string()) << root;
    }
}

TEST(CompatProcesses, OnlyOurServersMatch) {
    const std::string script = "/opt/o/scripts/compat_api.py";
    const std::vector<std::string> programs = {"/opt/o/ov-compat"};
    struct Case {
        std::vector<std::string> argv;
        bool ours;
    };
    // A match needs the right program, or a Python interpreter with exactly our script, and then
    // the arguments of a server. A versioned interpreter and --relay are accepted. The stdio mode,
    // the self-test, an editor with the script open and programs of the same name in another
    // folder are not, since a match may be stopped. An empty command line is no match either.
    const std::vector<Case> cases = {
        {{"/usr/bin/python3", script, "--host", "127.0.0.1"}, true},
        {{"/usr/bin/python3.11", script, "--host", "0.0.0.0", "--relay"}, true},
        {{"/opt/o/ov-compat", "--host", "127.0.0.1"}, true},
        {{"/opt/o/ov-compat", "--host", "127.0.0.1", "--relay"}, true},
        {{"/usr/bin/python3", script, "--mcp-stdio"}, false},
        {{"/usr/bin/python3", script, "--host", "127.0.0.1", "--selftest"}, false},
        {{"/opt/o/ov-compat", "--mcp-stdio"}, false},
        {{"/usr/bin/vim", script}, false},
        {{"/usr/bin/python3", "/tmp/compat_api.py", "--host", "127.0.0.1"}, false},
        {{"/usr/bin/sleep", "100", script}, false},
        {{"/tmp/ov-compat", "--host", "127.0.0.1"}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compat::is_compat_server(c.argv, script, programs), c.ours) << ::testing::PrintToString(c.argv);
}

}  // namespace
