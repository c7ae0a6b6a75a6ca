// The stand-in Voxen server as the application runs it: the built program on a free loopback
// port with a temporary data folder and its key in the environment.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "server_harness.hpp"
#include "support/scoped_env.hpp"
#include "util/hmac.hpp"

namespace {

using nlohmann::json;
using server_test::RunningProgram;
namespace fs = std::filesystem;

// Given to the program in OV_VOXEN_KEY and sent as the bearer key by default. It must not end in
// 1, because the wrong-key case swaps the last character for a 1.
const std::string kKey = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
// Checked below against the address in the application's own header, so the two have to change
// together.
const std::string kOrigin = "orvane://localhost";
const std::string kProgram = std::string(ORVANE_BIN_DIR) + "/ov-voxen";

// Has to pass the server's validation as it stands, since tests expect it back unchanged. Its
// three sentLanguages are accepted, while a list of four is refused.
const json kGoodSettings = json::parse(R"({"mode": "self", "selfNotes": true, "languages": ["fr", "zh-hant"],
    "sentNotes": true, "sentLanguages": ["en", "de", "es"], "smsEnabled": false, "voicemailEnabled": true,
    "voicemailWA": false})");

struct Answer {
    int status = 0;
    json body;
    std::string head;
    // The value of header `name` as the reply has it ("" when absent).
    std::string header(const std::string& name) const {
        // The leading line break ties the match to the start of a header line, so a longer name
        // ending in the same letters is not taken. The name goes into the pattern unescaped, and
        // the first matching header wins.
        std::smatch found;
        if (std::regex_search(head, found, std::regex("\r\n" + name + ": ([^\r]*)", std::regex::icase))) return found[1];
        return {};
    }
};

// The defaults describe a GET with the right key, so a test names only what differs. Designated
// initializers must follow the declaration order of these members. For the key, nullopt leaves the
// Authorization header out, while an empty string still sends the header with nothing after
// "Bearer".
struct Call {
    std::string method{"GET"};
    std::string path{};
    std::optional<std::string> body{};  // sent as it is
    std::vector<std::pair<std::string, std::string>> headers{};
    std::optional<std::string> key{kKey};
    std::optional<std::string> host{};  // default: 127.0.0.1:{port}
};

// Owns one running server process and talks to it over plain HTTP. Members are initialised in
// declaration order, so folder_ and port_ must stay above program_, whose arguments are built from
// them.
class Voxen {
public:
    explicit Voxen(fs::path folder, std::optional<int> port = std::nullopt)
        : folder_(std::move(folder)),
          port_(port.value_or(support::free_loopback_port())),
          program_({kProgram, "--port", std::to_string(port_), "--data-dir", folder_.string()}, {{"OV_VOXEN_KEY", kKey}}, port_) {}

    bool up() const { return program_.up(); }
    int port() const { return port_; }
    RunningProgram& program() { return program_; }

    Answer call(const Call& c) const {
        // The request is put together by hand so that tests can send what an HTTP library would
        // refuse, such as a method with a space in it. Extra headers are appended after the Host
        // line, so passing another Host yields a request with two.
        std::string request = c.method + " " + c.path + " HTTP/1.1\r\nHost: " + c.host.value_or("127.0.0.1:" + std::to_string(port_)) + "\r\n";
        if (c.key) request += "Authorization: Bearer " + *c.key + "\r\n";
        for (const auto& [name, value] : c.headers) request += name + ": " + value + "\r\n";
        if (c.body) request += "Content-Length: " + std::to_string(c.body->size()) + "\r\n";
        request += "Connection: close\r\n\r\n" + c.body.value_or("");
        auto reply = server_test::exchange(port_, request);
        Answer answer;
        // Without a reply the status stays 0, which no test expects, so a dropped connection shows
        // up as a failed comparison.
        if (!reply) return answer;
        answer.status = reply->status;
        answer.head = reply->head;
        // With exceptions turned off, a body that is not JSON becomes a discarded value instead of
        // throwing. This lets a reply with an empty body, such as the 204 to a preflight, pass
        // through here.
        answer.body = json::parse(reply->body, nullptr, false);
        return answer;
    }
    // POST with a JSON body.
    Answer post(const std::string& path, const json& body, std::optional<std::string> key = kKey) const {
        return call({.method = "POST", .path = path, .body = body.dump(), .headers = {{"Content-Type", "application/json"}}, .key = key});
    }
    // Asks the server itself rather than reading its file, so comparing the result also shows that
    // the server still answers.
    json stored() const { return call({.path = "/v1/status"}).body; }

private:
    fs::path folder_;
    int port_;
    RunningProgram program_;
};

class VoxenServer : public ::testing::Test {
protected:
    // Declared first because folder is derived from it, and destroyed last, so the directory
    // outlives the server that uses it.
    support::TempDir tmp;
    fs::path folder = tmp.path() / "voxen";
    // Optional so that a test can end the server and start another on the same folder.
    std::optional<Voxen> server{std::in_place, folder};
    // A fatal failure here keeps the test body from running against a server that did not start.
    void SetUp() override { ASSERT_TRUE(server->up()) << server->program().errors(); }
};

TEST_F(VoxenServer, HelloProvesTheKeyWithoutIt) {
    for (std::string nonce : {"abc", "0123456789abcdef0123456789abcdef"}) {
        // The call carries no key, yet the reply holds the HMAC-SHA256 of the nonce under the key.
        // A caller who knows the key can compute the same value and so recognise the server,
        // without either side sending the key.
        auto answer = server->call({.path = "/v1/hello?nonce=" + nonce, .key = std::nullopt});
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, (json{{"hmac", util::hmac_sha256_hex(kKey, nonce)}}));
        EXPECT_EQ(answer.body.dump().find(kKey), std::string::npos);
    }
    // An empty nonce, one with an escaped space and one of 129 characters are each refused.
    for (const std::string& bad : {std::string(), std::string("a%20b"), std::string(129, 'x')})
        EXPECT_EQ(server->call({.path = "/v1/hello?nonce=" + bad, .key = std::nullopt}).status, 400) << bad;
}

TEST_F(VoxenServer, StatusBeforeAnythingIsStored) { EXPECT_EQ(server->stored(), (json{{"settings", json::object()}, {"count", 0}})); }

TEST_F(VoxenServer, LinkingIsRefusedAtOnceAndChangesNothing) {
    // Each pair holds the channel as the path spells it and the name as the error message spells
    // it.
    for (auto [channel, name] : {std::pair{"whatsapp", "WhatsApp"}, std::pair{"telegram", "Telegram"}}) {
        auto linked = server->post(std::string("/v1/link/") + channel, json::object());
        EXPECT_EQ(linked.status, 503);
        EXPECT_EQ(linked.body, (json{{"error", std::string("no network: ") + name + " cannot be linked from this computer"}}));
        auto unlinked = server->post(std::string("/v1/unlink/") + channel, json::object());
        EXPECT_EQ(unlinked.status, 200);
        EXPECT_EQ(unlinked.body, json::object());
    }
    EXPECT_EQ(server->stored(), (json{{"settings", json::object()}, {"count", 0}}));
}

TEST_F(VoxenServer, EveryKeyFormOnEveryPath) {
    struct Path {
        std::string method, path;
        std::optional<json> body;
    };
    const std::vector<Path> paths = {{"GET", "/v1/status", {}}, {"POST", "/v1/link/whatsapp", json::object()},
                                     {"POST", "/v1/unlink/telegram", json::object()}, {"POST", "/v1/settings", kGoodSettings},
                                     {"GET", "/v1/chats", {}}};
    struct Form {
        std::string name;
        std::optional<std::string> key;
        std::string query;
    };
    // The wrong key has the right length and differs in its last character alone, and the next
    // form is the right key with one character added. Together they catch a comparison that stops
    // early or looks only at a prefix.
    const std::vector<Form> forms = {
        {"no key", std::nullopt, ""},
        {"empty key", "", ""},
        {"wrong key", kKey.substr(0, kKey.size() - 1) + "1", ""},
        {"key of another length", kKey + "0", ""},
        {"right key in the query", std::nullopt, "?key=" + kKey},
        {"wrong key in the query", std::nullopt, "?key=nope"},
        {"empty key in the query", std::nullopt, "?key="},
    };
    for (const auto& p : paths) {
        for (const auto& f : forms) {
            // The query key counts on /v1/chats alone. The right key in the query of /v1/status,
            // for example, still gets 401 because the Authorization header is missing.
            const int expected = p.path == "/v1/chats" && f.query == "?key=" + kKey ? 200 : 401;
            Call c{.method = p.method, .path = p.path + f.query, .key = f.key};
            if (p.body) {
                c.body = p.body->dump();
                c.headers = {{"Content-Type", "application/json"}};
            }
            auto answer = server->call(c);
            EXPECT_EQ(answer.status, expected) << p.method << " " << p.path << " with " << f.name;
            if (answer.status == 401) {
                EXPECT_TRUE(answer.body["error"].is_string());
            }
        }
    }
    // The loop posted valid settings with each of the forms, so an empty object here shows that
    // the refusals came before anything was stored.
    EXPECT_EQ(server->stored()["settings"], json::object());
}

TEST_F(VoxenServer, SettingsAreKeptOwnerOnlyAndSurviveARestart) {
    auto saved = server->post("/v1/settings", kGoodSettings);
    EXPECT_EQ(saved.status, 200);
    EXPECT_EQ(saved.body, json::object());
    struct stat info {};
    ASSERT_EQ(::stat((folder / "settings.json").c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so a stray one of those
    // would fail the comparison too.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(server->stored(), (json{{"settings", kGoodSettings}, {"count", 0}}));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Comparing the whole listing, not just looking for settings.json, is what reveals a leftover
    // from writing the file.
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"}) << "no temporary file is left";

    // Read before reset(), because the empty optional has no server to ask. The new server gets
    // the same folder and port, so whatever it reports must have come from disk.
    const int port = server->port();
    server.reset();
    server.emplace(folder, port);
    ASSERT_TRUE(server->up()) << server->program().errors();
    EXPECT_EQ(server->stored()["settings"], kGoodSettings);
}

TEST_F(VoxenServer, BadInputChangesNothingAndTheNextRequestIsServed) {
    // Something has to be stored first, otherwise a rejected request that wiped the settings would
    // go unnoticed.
    ASSERT_EQ(server->post("/v1/settings", kGoodSettings).status, 200);
    const std::vector<std::pair<std::string, std::string>> json_type = {{"Content-Type", "application/json"}};
    const std::string port = std::to_string(server->port());
    struct Case {
        std::string name;
        Call call;
        int status;
        std::string member;  // named in the error
    };
    // Sends well-formed JSON with the right content type, so that only the value of a member can
    // be the reason for a refusal.
    auto settings = [&](const json& body) { return Call{.method = "POST", .path = "/v1/settings", .body = body.dump(), .headers = json_type}; };
    // The two large bodies test different limits. The padded one is 65536 spaces plus two braces,
    // 65538 bytes, and gets 413. The nested one is 40006 bytes, small enough to pass the size
    // check, and gets 400 for its 20000 levels. In the duplicate Host case the second header joins
    // the one that call() always writes.
    const std::vector<Case> cases = {
        {"unknown channel", {.method = "POST", .path = "/v1/link/signal", .body = "{}", .headers = json_type}, 404, ""},
        {"unknown path", {.path = "/v1/nothing"}, 404, ""},
        {"wrong method", {.path = "/v1/settings"}, 405, ""},
        {"wrong method on link", {.path = "/v1/link/whatsapp"}, 405, ""},
        {"PUT", {.method = "PUT", .path = "/v1/settings", .body = "{}", .headers = json_type}, 405, ""},
        {"not JSON typed", {.method = "POST", .path = "/v1/settings", .body = "{}", .headers = {{"Content-Type", "text/plain"}}}, 415, ""},
        {"no type", {.method = "POST", .path = "/v1/unlink/whatsapp", .body = "{}"}, 415, ""},
        {"not UTF-8", {.method = "POST", .path = "/v1/settings", .body = "{\"mode\": \"\xff\"}", .headers = json_type}, 400, ""},
        {"not JSON", {.method = "POST", .path = "/v1/settings", .body = "{mode", .headers = json_type}, 400, ""},
        {"an array", {.method = "POST", .path = "/v1/settings", .body = "[]", .headers = json_type}, 400, ""},
        {"too big", {.method = "POST", .path = "/v1/settings", .body = "{" + std::string(64 * 1024, ' ') + "}", .headers = json_type}, 413, ""},
        {"deep but small", {.method = "POST", .path = "/v1/settings", .body = "{\"a\":" + std::string(20000, '[') + std::string(20000, ']') + "}", .headers = json_type}, 400, ""},
        {"unknown member", settings({{"colour", "red"}}), 400, "colour"},
        {"mode", settings({{"mode", "loud"}}), 400, "mode"},
        {"boolean as text", settings({{"voicemailWA", "yes"}}), 400, "voicemailWA"},
        {"boolean as number", settings({{"smsEnabled", 1}}), 400, "smsEnabled"},
        {"languages not a list", settings({{"languages", "fr"}}), 400, "languages"},
        {"upper-case code", settings({{"languages", {"FR"}}}), 400, "languages"},
        {"code with a digit", settings({{"languages", {"f1"}}}), 400, "languages"},
        {"four spoken", settings({{"sentLanguages", {"en", "fr", "de", "es"}}}), 400, "sentLanguages"},
        {"foreign Host", {.path = "/v1/status", .host = "voxen.example:" + port}, 403, ""},
        {"Host on another port", {.path = "/v1/status", .host = "127.0.0.1:1"}, 403, ""},
        {"foreign Origin", {.path = "/v1/status", .headers = {{"Origin", "https://evil.example"}}}, 403, ""},
        {"two Host headers", {.path = "/v1/status", .headers = {{"Host", "evil.example:" + port}}}, 400, "Host"},
        {"two Origin headers", {.path = "/v1/status", .headers = {{"Origin", kOrigin}, {"Origin", "https://evil.example"}}}, 400, "Origin"},
        {"a bad request line", {.method = "NOT A", .path = "/v1/status"}, 400, ""},
    };
    for (const auto& c : cases) {
        auto answer = server->call(c.call);
        EXPECT_EQ(answer.status, c.status) << c.name;
        // Must be fatal and come before the lookup below, since indexing a discarded value or a
        // string by name throws.
        ASSERT_TRUE(answer.body.is_object()) << c.name;
        ASSERT_TRUE(answer.body["error"].is_string()) << c.name;
        if (!c.member.empty()) {
            EXPECT_NE(answer.body["error"].get<std::string>().find(c.member), std::string::npos) << c.name;
        }
        // Runs after each case, so it shows both that the settings are untouched and that the next
        // request is served.
        EXPECT_EQ(server->stored()["settings"], kGoodSettings) << "after " << c.name;
    }
}

TEST_F(VoxenServer, ThePageOriginAloneIsServedAcrossOrigins) {
    // The expected origin is read from the application's source, so changing it there without
    // changing the server's side fails this test.
    std::ifstream page(std::string(ORVANE_SOURCE_DIR) + "/app/native/context/page_address.hpp");
    // The extra parentheses keep this from being parsed as a function declaration. The string must
    // also outlive found, whose matches point into it.
    std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, std::regex("page_origin = \"([^\"]+)\"")));
    EXPECT_EQ(found[1], kOrigin);

    // Sent without a key because browsers leave credentials out of a preflight. Demanding one
    // would block the page before its real request.
    auto preflight = server->call({.method = "OPTIONS", .path = "/v1/status", .headers = {{"Origin", kOrigin},
        {"Access-Control-Request-Method", "GET"}, {"Access-Control-Request-Headers", "authorization"}}, .key = std::nullopt});
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), kOrigin);
    EXPECT_EQ(preflight.header("Access-Control-Allow-Methods"), "GET, POST");
    EXPECT_EQ(preflight.header("Access-Control-Allow-Headers"), "Authorization, Content-Type");
    EXPECT_EQ(server->call({.method = "OPTIONS", .path = "/v1/status", .headers = {{"Origin", "https://evil.example"}}, .key = std::nullopt}).status, 403);

    EXPECT_EQ(server->call({.path = "/v1/status", .headers = {{"Origin", kOrigin}}}).header("Access-Control-Allow-Origin"), kOrigin);
    // Linking is answered with 503, and that reply needs the header as well, or the browser would
    // hide the error text from the page.
    auto linked = server->call({.method = "POST", .path = "/v1/link/whatsapp", .body = "{}",
                                .headers = {{"Content-Type", "application/json"}, {"Origin", kOrigin}}});
    EXPECT_EQ(linked.header("Access-Control-Allow-Origin"), kOrigin) << "errors are readable by the page";
    // A request without an Origin gets no such header, which header() reports as an empty string.
    EXPECT_EQ(server->call({.path = "/v1/status"}).header("Access-Control-Allow-Origin"), "");
}

TEST_F(VoxenServer, ASilentClientDoesNotHoldUpOthersAndIsDropped) {
    int silent = server_test::connect_to(server->port());
    ASSERT_GE(silent, 0);
    // The blank line that ends the headers is left out, so the server keeps waiting for the rest
    // of the request.
    ASSERT_TRUE(server_test::send_all(silent, "GET /v1/status HTTP/1.1\r\n"));
    // Answered while the unfinished request is still open, which a server handling one connection
    // at a time could not do.
    EXPECT_EQ(server->call({.path = "/v1/chats"}).status, 200);
    // The server closes the connection, unanswered, once its time to send a request has run out.
    char buffer[256];
    pollfd one{silent, POLLIN, 0};
    // A closed connection counts as readable, so poll returns 1 when the server drops it. A return
    // of 0 would mean that 30 seconds passed without that.
    ASSERT_EQ(::poll(&one, 1, 30000), 1);
    // Zero is an orderly close with nothing sent. An error reply would give a positive count
    // instead.
    EXPECT_EQ(::recv(silent, buffer, sizeof buffer, 0), 0);
    ::close(silent);
    EXPECT_EQ(server->call({.path = "/v1/chats"}).status, 200);
}

TEST_F(VoxenServer, NoQueryStringReachesStandardError) {
    server->call({.path = "/v1/hello?nonce=n0nce4711", .key = std::nullopt});
    server->call({.path = "/v1/chats?key=" + kKey, .key = std::nullopt});
    server->call({.path = "/v1/status?key=" + kKey});
    // The program is stopped before its error output is read, so that lines written late are
    // included.
    server->program().stop();
    const std::string log = server->program().errors();
    // Finding the path first proves that requests are logged at all. Without it, an empty log
    // would pass the checks below.
    EXPECT_NE(log.find("/v1/chats"), std::string::npos);
    for (const std::string& secret : {std::string("n0nce4711"), kKey, std::string("key=")}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(VoxenServer, SigtermEndsItPromptly) {
    const auto started = server_test::Clock::now();
    // stop() yields the exit status, so 0 means that the program ended normally rather than being
    // killed by the signal.
    EXPECT_EQ(server->program().stop(), 0);
    EXPECT_LT(server_test::Clock::now() - started, std::chrono::seconds(2));
}

TEST(VoxenStart, RefusesToStartWithoutWhatItNeeds) {
    support::TempDir tmp;
    const fs::path blocker = tmp.path() / "a-file";
    // An ordinary file, so that no directory can be created beneath it in the last case.
    std::ofstream(blocker) << "";
    const std::string port = std::to_string(support::free_loopback_port());
    const std::string folder = (tmp.path() / "voxen").string();
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::optional<std::string> key;
    };
    // Each case has one thing wrong with it and is otherwise complete. Port 70000, for instance,
    // is a number but lies above the highest port, 65535.
    const std::vector<Case> cases = {
        {"no arguments", {}, kKey},
        {"no data folder", {"--port", port}, kKey},
        {"no port", {"--data-dir", folder}, kKey},
        {"port not a number", {"--port", "x", "--data-dir", folder}, kKey},
        {"port out of range", {"--port", "70000", "--data-dir", folder}, kKey},
        {"an argument twice", {"--port", port, "--port", port, "--data-dir", folder}, kKey},
        {"no key", {"--port", port, "--data-dir", folder}, std::nullopt},
        {"empty key", {"--port", port, "--data-dir", folder}, ""},
        {"folder under a file", {"--port", port, "--data-dir", (blocker / "voxen").string()}, kKey},
    };
    for (const auto& c : cases) {
        // Set anew for each case and undone at the end of the iteration, so one case's key does
        // not carry over to the next.
        support::ScopedEnv key("OV_VOXEN_KEY", c.key);
        std::vector<std::string> args = c.args;
        auto ran = process::run(process::Command{kProgram, args, std::string()});
        ASSERT_TRUE(ran.ok()) << c.name;
        EXPECT_EQ(ran->status.code, 2) << c.name;
        // Exactly one newline means that the reason is a single line, without a usage text after
        // it.
        EXPECT_EQ(std::count(ran->err.begin(), ran->err.end(), '\n'), 1) << c.name << ": " << ran->err;
        EXPECT_EQ(ran->out, "") << c.name;
    }
    // The cases without a usable key name this folder correctly, so its absence shows that the key
    // is checked before the folder is made.
    EXPECT_FALSE(fs::exists(folder)) << "nothing is created without a key";
}

TEST(VoxenStart, ATakenPortIsNamed) {
    support::TempDir tmp;
    const int port = support::free_loopback_port();
    // Has to stay alive while the second program runs, since it holds the port. The folders
    // differ, so the port is the only thing the two compete for.
    Voxen first(tmp.path() / "one", port);
    ASSERT_TRUE(first.up());
    support::ScopedEnv key("OV_VOXEN_KEY", kKey);
    auto ran = process::run(process::Command{kProgram, {"--port", std::to_string(port), "--data-dir", (tmp.path() / "two").string()}, std::string()});
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(ran->status.code, 2);
    // Only the start is compared, because the reason after the last colon comes from the system
    // and can differ between platforms.
    EXPECT_TRUE(ran->err.starts_with("ov-voxen: cannot listen on 127.0.0.1:" + std::to_string(port) + ": ")) << ran->err;
}

}  // namespace
