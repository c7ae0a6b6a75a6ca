// The compatibility API's relay client in the real `ov-compat`, reading the account's token from
// a throwaway keyring, against the fake relay.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <signal.h>

#include "account/keychain.hpp"
#include "app/compat/compat_sandbox.hpp"
#include "compat/relay_file.hpp"
#include "compat/server.hpp"
#include "fakes/fake_relay.hpp"
#include "platform/secret_service_store.hpp"
#include "util/file_io.hpp"

namespace {

using nlohmann::json;

// Given to the fake relay as the token it expects and stored in the keyring. It is also
// distinctive enough to be searched for in the server's errors and in relay.json, where it must
// not appear.
const std::string kToken = "relay-access-5d1e";
const std::string kKey = "relay-test-key:fx";

// The members stand in for everything the server talks to: the model that translates, the home it
// writes relay.json into, and the relay. Each test starts its own server after them, so the relay
// address must be in the environment before a server is constructed.
class CompatRelay : public ::testing::Test {
protected:
    // Runs once all members are built, so the model already has an address to give the sandbox.
    // Installing the store here lets the tests write the token through the same account calls that
    // use the real keyring.
    CompatRelay() {
        platform::install_secret_service_store();
        compat_test::answer_from_body(model);
        sandbox.use_model_server(model.base_url());
    }

    std::filesystem::path state_file() const { return sandbox.home() / ".config/orvane/relay.json"; }

    // relay.json once its state is `state` (waiting up to half a minute), else what it last held.
    json state_once(const std::string& state) const {
        // Starts as null, which is also what comes back if the file could never be read. The
        // caller's comparison with the expected state then fails and shows what was there.
        json last;
        for (int i = 0; i < 300; ++i) {
            if (auto text = util::read_file(state_file())) {
                // With exceptions off, text that is not valid JSON gives a discarded value. The
                // is_object() test must come first because value() throws on anything but an
                // object; an unreadable state just means another try.
                last = json::parse(*text, nullptr, false);
                if (last.is_object() && last.value("state", "") == state) return last;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return last;
    }

    fakes::FakeModelServer model;
    compat_test::CompatSandbox sandbox;
    fakes::FakeRelay relay{kToken};
    // Declared after the relay because its value is taken from relay.base(); members are built in
    // declaration order and destroyed in reverse.
    support::ScopedEnv relay_base{"OV_RELAY_BASE", relay.base()};
};

TEST_F(CompatRelay, WaitsForTheTokenThenServesThroughTheRelayWithTheSameKeyChecks) {
    // The other tests here store a token and leave it in the keyring, so it has to be emptied for
    // the server to start signed out.
    ASSERT_TRUE(account::keychain_clear().ok());
    compat_test::RunningServer server(sandbox, kKey, {"--relay"});
    EXPECT_EQ(state_once("signed_out")["state"], "signed_out");

    // Stored only after "signed_out" was seen, with the server still running: reaching "online"
    // then shows that a new token is picked up without a restart.
    ASSERT_TRUE(account::keychain_set(account::kAccessTokenItem, kToken).ok());
    auto online = state_once("online");
    // The whole object is compared, so a field too many fails as well as a wrong one.
    EXPECT_EQ(online, (json{{"state", "online"}, {"pid", server.pid()}, {"public_base", relay.public_base()}}));
    struct stat info {};
    ASSERT_EQ(::stat(state_file().c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The request goes from the relay to the server, on to the fake model and back. The two text
    // fields must come back as two translations in the same order, with the plus sign in
    // "Good+night" decoded to a space.
    auto answered = relay.forward("POST", "/v2/translate",
                                  {{"Authorization", "DeepL-Auth-Key " + kKey}, {"Content-Type", "application/x-www-form-urlencoded"}},
                                  "text=Hello&text=Good+night&target_lang=ES&source_lang=EN");
    ASSERT_TRUE(answered.has_value()) << "the relayed request was never answered";
    EXPECT_EQ(answered->status, 200) << answered->body;
    EXPECT_EQ(json::parse(answered->body),
              json::parse(R"({"translations":[{"detected_source_language":"EN","text":"es[Hello]"},{"detected_source_language":"EN","text":"es[Good night]"}]})"));
    EXPECT_EQ(answered->headers.value("Content-Type", ""), "application/json");

    // Coming through a relay that accepted the token does not replace the API key: a wrong key is
    // still answered 403.
    auto refused = relay.forward("POST", "/v2/translate", {{"Authorization", "DeepL-Auth-Key wrong"}}, "text=Hello&target_lang=ES");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 403);
    // Here the key travels in the query string instead of the Authorization header, so this also
    // shows that the query survives the relay.
    auto mcp = relay.forward("POST", "/mcp?auth_key=" + kKey, {{"Content-Type", "application/json"}},
                             R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    ASSERT_TRUE(mcp.has_value());
    EXPECT_EQ(json::parse(mcp->body), json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));

    const std::string errors = server.stop();
    // Read after the stop, so it shows what the server left behind and not a state from while it
    // ran.
    auto file = util::read_file(state_file());
    ASSERT_TRUE(file.ok());
    auto after = json::parse(*file, nullptr, false);
    EXPECT_NE(after.value("state", ""), "online");
    EXPECT_FALSE(after.contains("public_base"));
    EXPECT_EQ(errors.find(kToken), std::string::npos);
    EXPECT_EQ(file->find(kToken), std::string::npos);
    for (const auto& request : relay.requests_to("/v1/connect"))
        EXPECT_EQ(request.header("Authorization"), "Bearer " + kToken);
}

// A token is in the keyring in every case, so "signed_out" here comes from the relay's 401 or 403
// and not from a missing token.
TEST_F(CompatRelay, ARefusedTokenIsSignedOutAndAnUnreachableRelayReconnecting) {
    ASSERT_TRUE(account::keychain_set(account::kAccessTokenItem, kToken).ok());
    struct Case {
        std::string name;
        int refusal;         // what the fake relay answers /v1/connect; 0: nothing listens
        std::string state;
    };
    for (const Case& c : {Case{"refused", 401, "signed_out"}, Case{"forbidden", 403, "signed_out"}, Case{"unreachable", 0, "reconnecting"}}) {
        // Declared before the server so that it outlives it; it stays empty in the cases that use
        // the fixture's relay.
        std::optional<support::ScopedEnv> closed;
        if (c.refusal == 0) {
            closed.emplace("OV_RELAY_BASE", "http://127.0.0.1:" + std::to_string(support::free_loopback_port()));
        } else {
            // The refusal is not taken back afterwards. That does not disturb the unreachable
            // case, which comes last and uses another address.
            relay.refuse_connections(c.refusal);
        }
        // Without this, a state left by the previous round's server could be taken for the new
        // one's. Removing a file that does not exist is not an error.
        std::filesystem::remove(state_file());
        compat_test::RunningServer server(sandbox, kKey, {"--relay"});
        EXPECT_EQ(state_once(c.state)["state"], c.state) << c.name;
        // The API itself keeps serving whatever the relay does.
        auto usage = compat_test::send("GET", server.url("/v2/usage"), {{"Authorization", "DeepL-Auth-Key " + kKey}});
        ASSERT_TRUE(usage.ok());
        EXPECT_EQ(usage->status, 200) << c.name;
    }
}

// A poll answered at once gives the client nothing to wait on, so without pauses it would ask in a
// tight loop. Each round watches a settled server for a second and a half, counting its polls and
// checking that relay.json is not replaced.
TEST_F(CompatRelay, ARelayThatAnswersPollsAtOnceOrFailsIsAskedLessOftenAndTheFileHoldsStill) {
    struct Case {
        std::string name;
        int poll_answer;  // what /v1/next answers at once
        bool token;
        std::string state;
    };
    for (const Case& c : {Case{"204 at once", 204, true, "online"}, Case{"empty 200 at once", 200, true, "online"},
                          Case{"500 at once", 500, true, "online"}, Case{"no token", 0, false, "signed_out"}}) {
        if (c.token) {
            ASSERT_TRUE(account::keychain_set(account::kAccessTokenItem, kToken).ok());
        } else {
            // The earlier rounds left their token in the keyring.
            ASSERT_TRUE(account::keychain_clear().ok());
        }
        // Set before the server starts, so that its very first poll already gets this answer.
        relay.answer_polls_at_once(c.poll_answer);
        std::filesystem::remove(state_file());
        compat_test::RunningServer server(sandbox, kKey, {"--relay"});
        ASSERT_EQ(state_once(c.state)["state"], c.state) << c.name;
        struct stat first {};
        ASSERT_EQ(::stat(state_file().c_str(), &first), 0);
        const std::size_t polls_before = relay.requests_to("/v1/next").size();
        // With pauses of 0.25, 0.5 and 1 second, polls beginning with the window fall at 0, 0.25
        // and 0.75 seconds, and the next at 1.75, after it has closed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        std::size_t rewrites = 0;
        while (std::chrono::steady_clock::now() < until) {
            struct stat now {};
            // A file replaced by a new one has another inode number. Every later sample then
            // differs from the first too, so this counts samples and not writes; only zero means
            // the file held still.
            if (::stat(state_file().c_str(), &now) != 0 || now.st_ino != first.st_ino) ++rewrites;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::size_t polls = relay.requests_to("/v1/next").size() - polls_before;
        EXPECT_EQ(rewrites, 0u) << c.name << ": relay.json was written again";
        EXPECT_EQ(state_once(c.state)["state"], c.state) << c.name;
        // Pauses of a quarter, a half and a whole second leave room for four polls at most.
        EXPECT_LE(polls, 4u) << c.name;
        // The upper limit alone would also pass for a client that gave up, so with a token at
        // least one poll must fall in the window. Signed out, none is required.
        if (c.token) {
            EXPECT_GE(polls, 1u) << c.name << ": the relay is still asked";
        }
        relay.answer_polls_at_once(0);
    }
}

// For a depth of 3 this gives [[[]]], valid JSON of two bytes a level, so only its depth can be
// objected to.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// For a depth of 2 this gives {"a":{"a":1}}, six bytes a level and one for the number inside.
std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
    return text + "1" + std::string(depth, '}');
}

// One server and one relay connection last through the whole test, so anything a bad task breaks
// shows in the checks after it, and the totals at the end cover every task.
TEST_F(CompatRelay, BadTasksAreRefusedOrSkippedAndTheServerGoesOnServing) {
    ASSERT_TRUE(account::keychain_set(account::kAccessTokenItem, kToken).ok());
    compat_test::RunningServer server(sandbox, kKey, {"--relay"});
    ASSERT_EQ(state_once("online")["state"], "online");

    // Tasks that name an id are answered 400 with the reason; the API never sees them.
    struct Refused {
        std::string id;
        std::string task;
    };
    // Each task has a usable id and something wrong elsewhere. In the raw strings \r\n is a JSON
    // escape, which becomes a real line break only once parsed. "d3" shows how little nesting is
    // allowed: three arrays inside the task are too many. The numeric id 77 is answered as "77".
    const std::vector<Refused> refused = {
        {"m", R"({"id":"m","method":5,"path":"/v2/usage"})"},
        {"m2", R"({"id":"m2","method":"get /x","path":"/v2/usage"})"},
        {"p", R"({"id":"p","path":["/v2/usage"]})"},
        {"p2", R"({"id":"p2","path":"v2/usage"})"},
        {"p3", R"({"id":"p3","path":"/v2/usage\r\nHost: x"})"},
        {"b", R"({"id":"b","path":"/v2/usage","body":7})"},
        {"b2", R"({"id":"b2","path":"/v2/usage","body":"not base64!"})"},
        {"h", R"({"id":"h","path":"/v2/usage","headers":"Authorization"})"},
        {"h2", R"({"id":"h2","path":"/v2/usage","headers":{"Authorization":1}})"},
        {"h3", R"({"id":"h3","path":"/v2/usage","headers":{"X-A":"a\r\nX-B: b"}})"},
        {"h4", R"({"id":"h4","path":"/v2/usage","headers":{"Bad Name":"a"}})"},
        {"d", R"({"id":"d","path":"/v2/usage","headers":{"a":)" + nested_arrays(200000) + "}}"},
        {"d2", R"({"id":"d2","path":"/v2/usage","extra":)" + nested_objects(100000) + "}"},
        {"d3", R"({"id":"d3","path":"/v2/usage","extra":[[[1]]]})"},
        {"77", R"({"id":77,"method":false})"},
    };
    for (const auto& c : refused) {
        auto answer = relay.hand_out(c.task, c.id);
        ASSERT_TRUE(answer.has_value()) << c.id << " was never answered";
        EXPECT_EQ(answer->status, 400) << c.id;
        EXPECT_TRUE(answer->body.starts_with(R"({"message":"bad relay task: )")) << c.id << ": " << answer->body;
    }

    // Tasks that name no usable id cannot be answered: each is skipped, none ends the server.
    const std::vector<std::string> skipped = {
        R"({"id":)" + nested_arrays(200000) + R"(,"method":"GET","path":"/v2/usage"})",
        R"({"id":)" + nested_objects(100000) + R"(,"path":"/v2/usage"})",
        R"({"id":{},"path":"/v2/usage"})",
        R"({"id":"../connect","path":"/v2/usage"})",
        // Dot segments, which a URL would resolve to the relay's /v1/reply/ and /v1/.
        R"({"id":".","path":"/v2/usage"})",
        R"({"id":"..","path":"/v2/usage"})",
        R"({"id":"","path":"/v2/usage"})",
        R"({"id":")" + std::string(129, 'a') + R"(","path":"/v2/usage"})",
        R"({"id":-1,"path":"/v2/usage"})",
        nested_arrays(200000),
        "not json",
        R"(["id","x"])",
        // Larger than any task may be: dropped at the limit, unread.
        R"({"id":"huge","path":"/v2/usage","body":")" + std::string(2 * 1024 * 1024, 'A') + R"("})",
    };
    // After each, the relay's next task is served.
    for (const auto& task : skipped) {
        // No answer can be expected here, so the proof is the ordinary request that follows: it is
        // served only if the client got past this task.
        relay.hand_out(task);
        auto usage = relay.forward("GET", "/v2/usage", {{"Authorization", "DeepL-Auth-Key " + kKey}}, "");
        // Some of these tasks run to hundreds of thousands of characters, so a failure message
        // shows just the first 80.
        ASSERT_TRUE(usage.has_value()) << task.substr(0, 80);
        EXPECT_EQ(usage->status, 200) << task.substr(0, 80);
    }

    // The key is right, so the refusals below are due to the bodies alone.
    const std::vector<std::pair<std::string, std::string>> deepl = {{"Authorization", "DeepL-Auth-Key " + kKey},
                                                                    {"Content-Type", "application/json"}};
    // The bodies relayed to the API are held to the same size and depth as over HTTP.
    auto big = relay.forward("POST", "/v2/translate", deepl, std::string(512 * 1024, 'x'));
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->status, 413);
    EXPECT_EQ(json::parse(big->body)["message"], "the request body is larger than 128 KiB");
    // 60,000 arrays make 120,000 bytes, below the 131,072 of 128 KiB, so it is the depth that is
    // refused and not the size.
    auto deep_json = relay.forward("POST", "/v2/translate", deepl, R"({"text":)" + nested_arrays(60000) + "}");
    ASSERT_TRUE(deep_json.has_value());
    EXPECT_EQ(deep_json->status, 400);
    // 20,000 objects come to 120,001 bytes, so both bodies again stay under the size limit.
    for (const std::string& params : {nested_arrays(60000), nested_objects(20000)}) {
        auto deep_rpc = relay.forward("POST", "/mcp?auth_key=" + kKey, {{"Content-Type", "application/json"}},
                                      R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + params + "}");
        ASSERT_TRUE(deep_rpc.has_value());
        EXPECT_EQ(deep_rpc->status, 400);
        // -32700 is JSON-RPC's code for a parse error.
        EXPECT_EQ(json::parse(deep_rpc->body)["error"]["code"], -32700);
    }

    // Every task before it was taken and dealt with; the server still serves, the relay too.
    auto good = relay.forward("POST", "/v2/translate", deepl, R"({"text":["Hello"],"target_lang":"ES"})");
    ASSERT_TRUE(good.has_value()) << "the relay stopped serving";
    EXPECT_EQ(good->status, 200) << good->body;
    EXPECT_EQ(json::parse(good->body)["translations"][0]["text"], "es[Hello]");
    // Sent straight to the server and not through the relay, so both ways in are checked.
    auto health = compat_test::send("GET", server.url("/health"));
    ASSERT_TRUE(health.ok());
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(state_once("online")["state"], "online");
    // Replies went only to the ids the tasks named, each one segment below /v1/reply/.
    std::size_t replies = 0;
    for (const auto& request : relay.requests()) {
        if (request.path == "/v1/connect" || request.path == "/v1/next") continue;
        ASSERT_TRUE(request.path.starts_with("/v1/reply/")) << request.path;
        // "/v1/reply/" is 10 characters long, so "/v1/reply/77" leaves "77". The assertion above
        // guarantees that the path is long enough.
        const std::string id = request.path.substr(10);
        EXPECT_TRUE(!id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos) << request.path;
        ++replies;
    }
    // One reply for each refused task, one for the usage request after each skipped task, and five
    // for the requests since: the large body, the deep translation, the two deep pings and the
    // good translation. With 15 refused and 13 skipped that is 33.
    EXPECT_EQ(replies, refused.size() + skipped.size() + 5);
    EXPECT_EQ(relay.requests_to("/v1/connect").size(), 1u) << "a bad task made the server reconnect";
}

TEST_F(CompatRelay, AServerThatEndsIsNeverReportedOnline) {
    ASSERT_TRUE(account::keychain_set(account::kAccessTokenItem, kToken).ok());
    // The crashes below leave no core file behind.
    const rlimit no_core{0, 0};
    // The limit belongs to this process and is inherited by the servers it starts afterwards. It
    // is not raised again, so it holds for the rest of the run.
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
    // Reads the file as it stands, without waiting, and gives an empty string when it cannot be
    // read. It is kept apart from relay_status(), whose answer may differ from the file.
    auto file_state = [&] {
        auto text = util::read_file(state_file());
        return text ? json::parse(*text, nullptr, false).value("state", "") : std::string();
    };
    // Ended by a signal it can take, or by a crash: the server leaves the file "stopped".
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) {
        compat_test::RunningServer server(sandbox, kKey, {"--relay"});
        // From the second round on, the file still says "stopped" from the round before, so
        // waiting for "online" shows that the new server has written it before the signal is sent.
        ASSERT_EQ(state_once("online")["state"], "online") << signal;
        // Shows that relay_status() does report a live server as online, so that "stopped" below
        // means something.
        EXPECT_EQ(compat::relay_status(true)["state"], "online") << signal;
        ::kill(server.pid(), signal);
        server.stop();
        EXPECT_EQ(file_state(), "stopped") << signal;
        EXPECT_EQ(compat::relay_status(true)["state"], "stopped") << signal;
    }

    // Killed outright, it cannot write: the status does not believe a file whose writer is gone,
    // and stopping the API leaves the file "stopped" too.
    compat_test::RunningServer server(sandbox, kKey, {"--relay"});
    ASSERT_EQ(state_once("online")["state"], "online");
    ::kill(server.pid(), SIGKILL);
    server.stop();
    // SIGKILL cannot be caught, so the stale "online" stays in the file. The checks that follow
    // depend on it: the status has to contradict what the file says.
    EXPECT_EQ(file_state(), "online");
    auto status = compat::relay_status(true);
    EXPECT_EQ(status["state"], "stopped");
    EXPECT_FALSE(status.contains("public_base"));
    compat::stop_compat();
    EXPECT_EQ(file_state(), "stopped");
}

}  // namespace
