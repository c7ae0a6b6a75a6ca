/*
 * Checks how a translation server answers requests in the DeepL, Papago and MCP forms. In the HTTP
 * tests a request goes through send to the running server, and a fake model behind it supplies the
 * translation. The fake wraps the text it was asked for as es[...], so an answer shows which text
 * went out, and its request count shows whether it was asked at all. The stdio and start-up tests
 * need no running server: they run the sandbox's script with python3 and look at its output and
 * exit status.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <httplib.h>

#include <fstream>
#include <sstream>

#include "command_support.hpp"
#include "compat/port.hpp"
#include "compat/relay_file.hpp"
#include "compat_sandbox.hpp"
#include "process/process.hpp"
#include "settings/settings.hpp"

namespace {

using compat::PortState;
using compat_test::send;
using nlohmann::json;

using compat_test::RunningServer;

// GoogleTest builds a new fixture for each TEST_F, so a reply set with model.on or a request count
// in one test does not reach the next. Members are built from top to bottom and destroyed in
// reverse: server is made from sandbox, so it must stay declared below it, and it is gone before
// sandbox and model are.
class CompatServer : public ::testing::Test {
protected:
    // This body runs after the members are built, so server already exists when the sandbox is
    // pointed at the fake. A setting read only while server is being constructed would miss this
    // address.
    CompatServer() {
        compat_test::answer_from_body(model);
        sandbox.use_model_server(model.base_url());
    }
    fakes::FakeModelServer model;
    compat_test::CompatSandbox sandbox;
    // The key must equal the one in the deepl header below, or requests with that header are
    // refused with 403.
    RunningServer server{sandbox, "test-key:fx"};
    http::Header deepl{"Authorization", "DeepL-Auth-Key test-key:fx"};
    http::Header json_type{"Content-Type", "application/json"};
};

// The form body repeats text three times, and both + and %20 must decode to a space. The
// translations keep the order of the texts, and the source sent as EN-GB comes back as EN.
TEST_F(CompatServer, TranslatesEachTextOnItsOwnInOrder) {
    auto answer = send("POST", server.url("/v2/translate"), {deepl},
                       "text=slow+one&text=Good%20morning&text=three&target_lang=ES&source_lang=EN-GB");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->status, 200) << answer->body;
    // Both sides are parsed, so spacing and the order of object keys do not matter, while the
    // order of the translations array does.
    EXPECT_EQ(json::parse(answer->body),
              json::parse(R"({"translations":[{"detected_source_language":"EN","text":"es[slow one]"},
                  {"detected_source_language":"EN","text":"es[Good morning]"},{"detected_source_language":"EN","text":"es[three]"}]})"));
    // Read before the JSON request below, which would add to the count.
    EXPECT_EQ(model.request_count(), 3u) << "one model request per text";

    auto from_json = send("POST", server.url("/v2/translate"), {deepl, json_type}, R"({"text":["Hi"],"target_lang":"zh-hant"})");
    ASSERT_TRUE(from_json.ok());
    EXPECT_EQ(from_json->status, 200) << from_json->body;
    auto usage = send("GET", server.url("/v2/usage"), {deepl});
    ASSERT_TRUE(usage.ok());
    // Usage adds up over both requests: 8 + 12 + 5 + 2 = 27. The texts are plain ASCII, so the
    // byte count from size() equals the number of code points; a text with accents would need a
    // different sum.
    const std::size_t code_points = std::string("slow one" "Good morning" "three" "Hi").size();
    EXPECT_EQ(json::parse(usage->body), (json{{"character_count", code_points}, {"character_limit", 1000000000000}}));
}

// Follows each bad request with a good one on the same server, so a refusal that left the server
// unable to answer shows up right after the case that caused it.
TEST_F(CompatServer, RefusesBadRequestsAndServesTheNext) {
    struct Case {
        std::string name;
        std::string path;
        std::vector<http::Header> headers;
        std::string body;
        int status;
        std::string names;  // a word the error must hold
    };
    const std::string key = server.key();
    // The status depends on the form: a wrong key gives 403 for DeepL but 401 for Papago, and a
    // key in the query is refused here although /mcp accepts it. The foreign host row keeps the
    // real port, so only the host name differs. The too large row sends 200 * 1024 = 204800
    // letters plus the parameter names.
    const std::vector<Case> cases = {
        {"wrong key", "/v2/translate", {{"Authorization", "DeepL-Auth-Key nope"}}, "text=a&target_lang=ES", 403, "message"},
        {"no key", "/v2/translate", {}, "text=a&target_lang=ES", 403, "message"},
        {"key in the query", "/v2/translate?auth_key=" + key, {}, "text=a&target_lang=ES", 403, "message"},
        {"malformed json", "/v2/translate", {deepl, json_type}, "{", 400, "message"},
        {"json not an object", "/v2/translate", {deepl, json_type}, "[1]", 400, "message"},
        {"not utf-8", "/v2/translate", {deepl}, "text=%FF&target_lang=ES", 400, "message"},
        {"no text", "/v2/translate", {deepl}, "target_lang=ES", 400, "text"},
        {"empty list", "/v2/translate", {deepl, json_type}, R"({"text":[],"target_lang":"ES"})", 400, "text"},
        {"non-string text", "/v2/translate", {deepl, json_type}, R"({"text":[1],"target_lang":"ES"})", 400, "text"},
        {"no target", "/v2/translate", {deepl}, "text=a", 400, "target_lang"},
        {"unknown target", "/v2/translate", {deepl}, "text=a&target_lang=XX", 400, "target_lang"},
        {"tag handling", "/v2/translate", {deepl}, "text=a&target_lang=ES&tag_handling=html", 400, "tag_handling"},
        {"multipart", "/v2/translate", {deepl, {"Content-Type", "multipart/form-data; boundary=b"}},
         "--b\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\na\r\n--b--\r\n", 415, "message"},
        {"papago wrong key", "/v1/papago/n2mt", {{"X-Naver-Client-Id", key}, {"X-Naver-Client-Secret", "x"}}, "target=es&text=a", 401, "errorCode"},
        {"papago no target", "/v1/papago/n2mt", {{"X-Naver-Client-Id", key}, {"X-Naver-Client-Secret", key}}, "text=a", 400, "target"},
        {"foreign host", "/v2/translate", {deepl, {"Host", "evil.example:" + std::to_string(sandbox.port())}}, "text=a&target_lang=ES", 403, "Host"},
        {"foreign origin", "/v2/translate", {deepl, {"Origin", "https://evil.example"}}, "text=a&target_lang=ES", 403, "Origin"},
        {"too large", "/v2/translate", {deepl}, "text=" + std::string(200 * 1024, 'a') + "&target_lang=ES", 413, "message"},
        {"unknown path", "/v3/other", {deepl}, "", 404, "message"},
    };
    for (const auto& c : cases) {
        auto answer = send("POST", server.url(c.path), c.headers, c.body);
        // A refusal must still be a complete HTTP answer. Without one there is nothing to
        // dereference below, so the test stops here.
        ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error().text;
        EXPECT_EQ(answer->status, c.status) << c.name << ": " << answer->body;
        // A case-sensitive search in the raw body: the unknown target row passes only if
        // target_lang is written there exactly so.
        EXPECT_NE(answer->body.find(c.names), std::string::npos) << c.name << ": " << answer->body;
        auto next = send("POST", server.url("/v2/translate"), {deepl}, "text=a&target_lang=ES");
        ASSERT_TRUE(next.ok());
        EXPECT_EQ(next->status, 200) << "after " << c.name;
    }
    // The path exists, so a method it does not serve gets 405 and an Allow header, not the 404 of
    // the unknown path row.
    auto wrong_method = send("DELETE", server.url("/v2/translate"), {deepl});
    ASSERT_TRUE(wrong_method.ok());
    EXPECT_EQ(wrong_method->status, 405);
    EXPECT_TRUE(wrong_method->header("Allow").has_value());
    // Must come last, since it stops the server. By now the key has travelled in headers and in a
    // query string, so the returned text covers both.
    EXPECT_EQ(server.stop().find(key), std::string::npos) << "the key never reaches standard error";
}

TEST_F(CompatServer, ReportsTheCoresFailure) {
    // From here on the model's chat path answers 404. The server must report that as its own 500,
    // since a 404 would tell the caller that the path was wrong.
    model.on("/v1/chat/completions", fakes::Reply::with(404, "{}"));
    auto deepl_answer = send("POST", server.url("/v2/translate"), {deepl}, "text=a&target_lang=ES");
    ASSERT_TRUE(deepl_answer.ok());
    EXPECT_EQ(deepl_answer->status, 500);
    // A missing message would read as null, and converting null to a string throws, which
    // GoogleTest also reports as a failure.
    std::string message = json::parse(deepl_answer->body)["message"];
    EXPECT_FALSE(message.empty());
    auto mcp = send("POST", server.url("/mcp"), {{"Authorization", "Bearer " + server.key()}, json_type},
                    R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"translate-text","arguments":{"text":"a","target_lang":"fr"}}})");
    ASSERT_TRUE(mcp.ok());
    // Over MCP a failed translation is still a JSON-RPC result, marked by isError, and carries the
    // same text as the DeepL answer.
    auto result = json::parse(mcp->body)["result"];
    EXPECT_EQ(result["isError"], true);
    EXPECT_EQ(result["content"][0]["text"], message);
}

// The real on-device helper gives nothing for "Hi" from Catalan, and only the stop for "Hi!":
// that is an on-device failure, and the local server answers in its place. Without a source
// the helper tries English after Catalan and answers itself.
TEST_F(CompatServer, ABlankOnDeviceTranslationFallsThroughToTheLocalServer) {
    // The second argument is the path of the helper program, so this test needs it built in
    // ORVANE_BIN_DIR. The call must come before the first request, as the constructor set the
    // model address alone.
    sandbox.use_model_server(model.base_url(), std::string(ORVANE_BIN_DIR) + "/ov-ane");
    struct Case {
        std::string body;
        std::string translation;
        std::size_t model_requests;
    };
    // %21 is an encoded exclamation mark. The rows with one model request show the fake's es[...]
    // mark. Without a source, "Hi!" becomes "Hola!" with EN as the detected language and no model
    // request, and "!!!" comes back unchanged, also without one.
    const std::vector<Case> cases = {
        {"text=Hi&target_lang=ES&source_lang=CA", R"({"detected_source_language":"CA","text":"es[Hi]"})", 1},
        {"text=Hi%21&target_lang=ES&source_lang=CA", R"({"detected_source_language":"CA","text":"es[Hi!]"})", 1},
        {"text=Hi.&target_lang=ES&source_lang=CA", R"({"detected_source_language":"CA","text":"es[Hi.]"})", 1},
        {"text=Hi%21&target_lang=ES", R"({"detected_source_language":"EN","text":"Hola!"})", 0},
        {"text=%21%21%21&target_lang=ES&source_lang=CA", R"({"detected_source_language":"CA","text":"!!!"})", 0},
    };
    for (const auto& c : cases) {
        // The count runs on through the whole test, so each row compares the difference.
        const std::size_t before = model.request_count();
        auto answer = send("POST", server.url("/v2/translate"), {deepl}, c.body);
        ASSERT_TRUE(answer.ok()) << c.body;
        EXPECT_EQ(answer->status, 200) << c.body << ": " << answer->body;
        // A row holds only the inner object; the list and the outer object are added around it
        // here.
        EXPECT_EQ(json::parse(answer->body), json::parse(R"({"translations":[)" + c.translation + "]}")) << c.body;
        EXPECT_EQ(model.request_count() - before, c.model_requests) << c.body;
    }
}

TEST_F(CompatServer, PapagoAndMcpForms) {
    const std::string key = server.key();
    // Papago sends the key twice, as id and as secret, here under the X-NCP-APIGW names; the
    // refused requests above use the X-Naver-Client names. Both language codes come back as sent,
    // and es[...] is only the fake's mark, whatever the target.
    auto papago = send("POST", server.url("/v1/papago/n2mt"), {{"X-NCP-APIGW-API-KEY-ID", key}, {"X-NCP-APIGW-API-KEY", key}},
                       "source=en&target=zh-TW&text=Hello");
    ASSERT_TRUE(papago.ok());
    EXPECT_EQ(json::parse(papago->body),
              json::parse(R"({"message":{"result":{"srcLangType":"en","tarLangType":"zh-TW","translatedText":"es[Hello]"}}})"));

    struct Case {
        std::string name;
        std::string url;
        std::vector<http::Header> headers;
        std::string body;
        int status;
        std::string expected;  // the whole answer, or empty: none
    };
    const http::Header bearer{"Authorization", "Bearer " + key};
    // ORVANE_VERSION must be a string literal, as it is joined to the raw strings beside it at
    // compile time. In initialize a known protocol version is echoed and an unknown one is
    // answered with 2025-11-25, but an unknown one in the MCP-Protocol-Version header gives 400.
    // Unknown methods, unknown tools and bad arguments are JSON-RPC errors inside a 200, while
    // unreadable JSON and batches give 400.
    const std::vector<Case> cases = {
        {"initialize known", "/mcp", {bearer, json_type}, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})", 200,
         R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-03-26","capabilities":{"tools":{}},"serverInfo":{"name":"orvane","version":")" ORVANE_VERSION R"("}}})"},
        {"initialize unknown", "/mcp", {bearer, json_type}, R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{"protocolVersion":"1999-01-01"}})", 200,
         R"({"jsonrpc":"2.0","id":"a","result":{"protocolVersion":"2025-11-25","capabilities":{"tools":{}},"serverInfo":{"name":"orvane","version":")" ORVANE_VERSION R"("}}})"},
        {"ping by query key", "/mcp?auth_key=" + key, {json_type}, R"({"jsonrpc":"2.0","id":2,"method":"ping"})", 200, R"({"jsonrpc":"2.0","id":2,"result":{}})"},
        {"call", "/mcp", {bearer, json_type}, R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"translate-text","arguments":{"text":"Hi","target_lang":"FR"}}})", 200,
         R"({"jsonrpc":"2.0","id":4,"result":{"content":[{"type":"text","text":"es[Hi]"}]}})"},
        {"notification", "/mcp", {bearer, json_type}, R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, ""},
        {"unknown method", "/mcp", {bearer, json_type}, R"({"jsonrpc":"2.0","id":5,"method":"nope"})", 200, R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"Method not found: nope"}})"},
        {"unknown tool", "/mcp", {bearer, json_type}, R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"x"}})", 200, "-32602"},
        {"bad arguments", "/mcp", {bearer, json_type}, R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"translate-text","arguments":{"text":1,"target_lang":"fr"}}})", 200, "-32602"},
        {"parse error", "/mcp", {bearer, json_type}, "{", 400, "-32700"},
        {"batch", "/mcp", {bearer, json_type}, R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", 400, "-32600"},
        {"wrong key", "/mcp", {{"Authorization", "Bearer nope"}, json_type}, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 401, "error"},
        {"not json", "/mcp", {bearer, {"Content-Type", "text/plain"}}, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 415, "error"},
        {"unknown protocol version", "/mcp", {bearer, json_type, {"MCP-Protocol-Version", "1999-01-01"}}, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 400, "error"},
    };
    for (const auto& c : cases) {
        auto answer = send("POST", server.url(c.url), c.headers, c.body);
        ASSERT_TRUE(answer.ok()) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name << ": " << answer->body;
        // An expectation that starts with a brace is compared as a whole JSON value, another
        // non-empty one, such as -32602, is searched for in the body, and an empty one leaves only
        // the status to check.
        if (c.expected.starts_with("{")) {
            EXPECT_EQ(json::parse(answer->body), json::parse(c.expected)) << c.name;
        } else if (!c.expected.empty()) {
            EXPECT_NE(answer->body.find(c.expected), std::string::npos) << c.name << ": " << answer->body;
        }
        // The row is picked by its name, so renaming it in the table means renaming it here too.
        if (c.name == "wrong key") {
            EXPECT_EQ(answer->header("WWW-Authenticate"), "Bearer");
        }
    }
    auto get = send("GET", server.url("/mcp"), {bearer});
    ASSERT_TRUE(get.ok());
    EXPECT_EQ(get->status, 405);
}

TEST_F(CompatServer, AnswersPreflightsOfThePageOnly) {
    // Browsers send no credentials with a preflight, so these requests carry no key and the page's
    // origin must still get 204. The header is asked for in lower case and listed in upper case,
    // which is the spelling the search below needs.
    httplib::Client client("127.0.0.1", sandbox.port());
    auto preflight = client.Options("/v1/papago/n2mt", {{"Origin", "orvane://localhost"},
                                                          {"Access-Control-Request-Method", "POST"},
                                                          {"Access-Control-Request-Headers", "x-ncp-apigw-api-key"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "orvane://localhost");
    EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("X-NCP-APIGW-API-KEY"), std::string::npos);
    // Without the Allow-Origin header a browser keeps the answer from the calling page.
    auto stranger = client.Options("/v2/translate", {{"Origin", "https://evil.example"}});
    ASSERT_TRUE(stranger);
    EXPECT_EQ(stranger->status, 403);
    EXPECT_FALSE(stranger->has_header("Access-Control-Allow-Origin"));

    // The real request after a preflight needs the key again, and its answer must also name the
    // origin, or the page could not read it.
    auto page = send("POST", server.url("/v2/translate"), {deepl, {"Origin", "orvane://localhost"}}, "text=a&target_lang=ES");
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->header("Access-Control-Allow-Origin"), "orvane://localhost");
}

TEST(CompatStdio, ServesMcpOnStandardStreams) {
    compat_test::CompatSandbox sandbox;
    // One message per line: a request, a notification without an id, and a lone brace that is not
    // valid JSON. Only the first and the last get an answer, so the parse error is the second line
    // of output.
    process::Command command{"/usr/bin/python3", {sandbox.script(), "--mcp-stdio"},
                             std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})") + "\n" +
                                 R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + "\n{\n"};
    auto ran = process::run(command);
    ASSERT_TRUE(ran.ok());
    std::istringstream lines(ran->out);
    std::string first, second, rest;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(json::parse(first)["result"]["tools"][0]["name"], "translate-text");
    EXPECT_EQ(json::parse(second)["error"]["code"], -32700);
    EXPECT_FALSE(std::getline(lines, rest)) << "a notification gets no answer";
}

TEST(CompatStdio, AnswersDeepOrOverlongLinesWithAParseErrorAndReadsOn) {
    compat_test::CompatSandbox sandbox;
    // Builds objects inside each other: a depth of 2 gives {"a":{"a":1}}. Each level adds six
    // characters, so a depth of 20000 gives 120001.
    auto objects = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
        return text + "1" + std::string(depth, '}');
    };
    const std::vector<std::string> bad = {
        // Within the size a line may have, nested far deeper than any message.
        std::string(60000, '[') + std::string(60000, ']'),
        objects(20000),
        R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + objects(20000) + "}",
        // Longer than a line may be: the whole line is dropped, however it goes on.
        std::string(100000, '[') + std::string(100000, ']'),
        R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"pad":")" + std::string(300 * 1024, 'x') + R"("}})",
    };
    std::string input;
    for (const auto& line : bad) input += line + "\n";
    // A good request after the bad lines shows that reading goes on at the next line.
    input += R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})" "\n";
    auto ran = process::run(process::Command{"/usr/bin/python3", {sandbox.script(), "--mcp-stdio"}, input});
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(ran->status.code, 0) << ran->err;
    std::istringstream lines(ran->out);
    std::vector<json> answers;
    // With exceptions turned off, an unreadable line becomes a discarded value and still counts in
    // the size check below, which prints the output.
    for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line, nullptr, false));
    // Exactly one answer per line, here 5 + 1 = 6. An overlong line handled in pieces would give
    // more. The check also guards the indexing that follows.
    ASSERT_EQ(answers.size(), bad.size() + 1) << ran->out.substr(0, 2000);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(answers[i]["error"]["code"], -32700) << i;
        // Null even for the lines that contain an id, since a message that was not parsed has no
        // known id.
        EXPECT_EQ(answers[i]["id"], nullptr) << i;
    }
    EXPECT_EQ(answers.back()["id"], 3);
    EXPECT_EQ(answers.back()["result"]["tools"][0]["name"], "translate-text");
}

TEST(CompatServerStart, RefusesToRunWithoutHostOrKey) {
    compat_test::CompatSandbox sandbox;
    // The first list gives a host but no key, the second gives no options at all.
    for (const auto& args : {std::vector<std::string>{sandbox.script(), "--host", "127.0.0.1"},
                             std::vector<std::string>{sandbox.script()}}) {
        auto ran = process::run(process::Command{"/usr/bin/python3", args, std::nullopt});
        // ok() tells only that the process was run; it holds here beside an exit status of 2, so
        // the refusal has to be read from status.code.
        ASSERT_TRUE(ran.ok());
        EXPECT_EQ(ran->status.code, 2);
        EXPECT_FALSE(ran->err.empty());
    }
}

}  // namespace
