/*
 * Drives the chat client against a fake model server and checks both directions of the exchange:
 * the exact request sent, and how replies become translations, model lists or errors. The usual
 * pattern is to register a reply for a path, build a config that points at the server, make the
 * call, then look at the result and at the requests the server recorded. Failures fall into three
 * kinds: the server cannot be reached, the model is not served, or the response is unusable. The
 * answer parser and the request writer are also tested directly, without a server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "client/client.hpp"
#include "fakes/fake_model_server.hpp"

namespace {

using namespace std::chrono_literals;
using error::TranslateError;
using fakes::closed_base_url;
using fakes::FakeModelServer;
using fakes::Reply;

// The base URL already carries the /v1 part: the client adds only /chat/completions or /models,
// and the server sees /v1/chat/completions.
config::Config config_for(const FakeModelServer& server) {
    config::Config config;
    config.base_url = server.base_url();
    config.api_key = "k-123";
    config.model = "m1";
    return config;
}

TEST(ChatClient, SendsExactlyTheTranslationRequest) {
    FakeModelServer server;
    server.on("/v1/chat/completions", Reply::chat(R"({"src":"fr","text":"Hola \"todos\""})"));
    config::Config config = config_for(server);
    // Extra slashes at the end must be dropped before the endpoint path is added, or the path
    // checked below would contain a run of them.
    config.base_url += "///";

    // The blanks around the text are there on purpose. They appear unchanged in the expected body,
    // so the client may not trim what it sends.
    auto result = client::translate(config, "  Bonjour \"tout\" le monde\n", "es");
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(*result, (client::Translation{"Hola \"todos\"", "fr"}));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/chat/completions");
    EXPECT_EQ(sent.header("Authorization"), "Bearer k-123");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // The body is compared as one string, so the field order, the lack of spaces and the number
    // formats are all fixed. Inside the raw literals a backslash belongs to the JSON: \n is the
    // two characters that stand for a line break in the prompt.
    EXPECT_EQ(sent.body,
              R"({"model":"m1","messages":[{"role":"user","content":"You are a professional translator. )"
              R"(Detect the source language. Translate the user's text into Spanish. Reply with ONLY a )"
              R"(single-line JSON object and nothing else, in the form {\"src\":\"<BCP-47 code of the source )"
              R"(language>\",\"text\":\"<the translation>\"}. Do not add explanations, notes, or markdown.)"
              R"(\n\nText to translate:\n  Bonjour \"tout\" le monde\n"}],"temperature":0.2,"max_tokens":1024})");
}

TEST(ChatClient, NamesTheLanguagesInThePrompt) {
    FakeModelServer server;
    server.on("/v1/chat/completions", Reply::chat("ok"));
    // The hint depends on whether a source language is given, and known codes turn into English
    // names. Case does not matter for the lower-case "zh-tw", and a code without a known name is
    // written in capitals, so "yue" reads YUE and "xx" reads XX.
    struct Case {
        std::string to;
        std::optional<std::string> from;
        std::string hint;
        std::string target;
    };
    const std::vector<Case> cases = {
        {"es", std::nullopt, "Detect the source language.", "Spanish"},
        {"zh-tw", "fr", "The source language is French.", "Traditional Chinese"},
        {"yue", "xx", "The source language is XX.", "YUE"},
    };
    for (const auto& c : cases) {
        auto result = client::translate(config_for(server), "text", c.to,
                                        c.from ? std::optional<std::string_view>(*c.from) : std::nullopt);
        ASSERT_TRUE(result.ok()) << result.error().message();
        // The server is shared by the cases and keeps earlier requests, so the last one belongs to
        // this case. Parsing the body first lets the prompt be compared without JSON escapes.
        auto body = nlohmann::json::parse(server.requests().back().body);
        std::string content = body["messages"][0]["content"];
        EXPECT_EQ(content, "You are a professional translator. " + c.hint + " Translate the user's text into " +
                               c.target + ". Reply with ONLY a single-line JSON object and nothing else, in the form "
                               R"({"src":"<BCP-47 code of the source language>","text":"<the translation>"})"
                               ". Do not add explanations, notes, or markdown.\n\nText to translate:\ntext");
    }
}

TEST(ChatClient, BlankTextIsAnEmptyTranslationWithoutARequest) {
    FakeModelServer server;
    // Text of nothing but blanks is settled before any network use. No reply is registered, and
    // the source language is reported as "auto" because nothing was detected.
    auto result = client::translate(config_for(server), " \n\t\n ", "es");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, (client::Translation{"", "auto"}));
    EXPECT_TRUE(server.requests().empty());
}

TEST(ChatClient, SendsTheBearerHeaderEvenWithAnEmptyKey) {
    FakeModelServer server;
    server.on("/v1/models", Reply::models({}));
    config::Config config = config_for(server);
    config.api_key = "";
    ASSERT_TRUE(client::list_models(config).ok());
    auto header = server.requests().back().header("Authorization");
    ASSERT_TRUE(header.has_value());
    // Only the start is compared, so the test holds whether or not the space after "Bearer"
    // survives the transfer.
    EXPECT_TRUE(header->starts_with("Bearer")) << *header;
}

TEST(ChatClient, TurnsRepliesIntoTranslationsOrErrors) {
    struct Case {
        std::string name;
        Reply reply;
        std::optional<client::Translation> translation;
        // Read only when no translation is expected, so the value given in the "answer" case has
        // no effect.
        TranslateError::Kind kind = TranslateError::Kind::BadResponse;
        std::string message;  // empty: only the kind is checked
    };
    // A 404 or 422 means that the model is not served; the other failing statuses are quoted with
    // their code, reason and body. A JSON reply without usable content is written out again
    // without spaces and cut short. In the long case the opening {"note":" takes 9 characters and
    // 291 letters follow, which makes 300 before the ellipsis. The 201 case is reported by its
    // content and not by its status, so it passes as a success code.
    const std::vector<Case> cases = {
        {"answer", Reply::chat(R"({"src":"fr","text":"Bonjour"})"), client::Translation{"Bonjour", "fr"},
         TranslateError::Kind::BadResponse, ""},
        {"404", Reply::with(404, "no"), std::nullopt, TranslateError::Kind::ModelNotServed,
         "Nimbo model 'm1' not served. Load it in Nimbo or change `model` in config.toml"},
        {"422", Reply::with(422, "no"), std::nullopt, TranslateError::Kind::ModelNotServed, ""},
        {"500", Reply::with(500, "boom", "text/plain"), std::nullopt, TranslateError::Kind::BadResponse,
         "Nimbo returned an unexpected response: HTTP 500 Internal Server Error: boom"},
        {"401", Reply::with(401, "denied", "text/plain"), std::nullopt, TranslateError::Kind::BadResponse,
         "Nimbo returned an unexpected response: HTTP 401 Unauthorized: denied"},
        {"2xx without choices", Reply::with(200, "{\"id\": \"x\",\n  \"object\": 1}"), std::nullopt,
         TranslateError::Kind::BadResponse, R"(Nimbo returned an unexpected response: {"id":"x","object":1})"},
        {"content not a string", Reply::with(201, R"({ "choices" : [ { "message" : { "content" : 5 } } ] })"),
         std::nullopt, TranslateError::Kind::BadResponse,
         R"(Nimbo returned an unexpected response: {"choices":[{"message":{"content":5}}]})"},
        {"long reply without choices", Reply::with(200, "{\"note\": \"" + std::string(400, 'n') + "\"}"),
         std::nullopt, TranslateError::Kind::BadResponse,
         "Nimbo returned an unexpected response: {\"note\":\"" + std::string(291, 'n') + "\u2026"},
        {"not JSON", Reply::with(200, "hello", "text/plain"), std::nullopt, TranslateError::Kind::BadResponse, ""},
    };
    for (const auto& c : cases) {
        // A new server for each case keeps replies and recorded requests from carrying over.
        FakeModelServer server;
        server.on("/v1/chat/completions", c.reply);
        auto result = client::translate(config_for(server), "Hello", "fr");
        if (c.translation) {
            ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message();
            EXPECT_EQ(*result, *c.translation) << c.name;
            continue;
        }
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().kind(), c.kind) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(result.error().message(), c.message) << c.name;
        }
    }
}

// Hostile replies: nesting that a recursive writer could not survive, and bodies too large to
// quote. Each ends in a short error, never a crash.
TEST(ChatClient, HostileRepliesGiveShortErrors) {
    // Valid JSON, 200,000 characters long and nested 100,000 levels deep, so it gets past a syntax
    // check and puts the strain on code that walks the parsed value.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // Puts the same nesting under the field that the client reads, so the reply goes further than
    // one that lacks choices.
    const std::string deep_choices = R"({"choices":)" + deep + "}";
    struct Case {
        std::string name;
        Reply reply;
    };
    const std::vector<Case> cases = {
        {"nested brackets", Reply::with(200, deep)},
        {"nested choices", Reply::with(200, deep_choices)},
        {"error body of 5 MiB", Reply::with(500, std::string(5 * 1024 * 1024, 'x'), "text/plain")},
    };
    for (const auto& c : cases) {
        FakeModelServer server;
        server.on("/v1/chat/completions", c.reply);
        auto result = client::translate(config_for(server), "Hello", "fr");
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().kind(), TranslateError::Kind::BadResponse) << c.name;
        // The bound leaves room for the fixed wording and a shortened quote, but not for the
        // 200,000 characters or 5 MiB of the replies.
        EXPECT_LT(result.error().message().size(), 1000u) << c.name;
    }
    // Brackets inside the model's text are its answer, kept as text.
    FakeModelServer server;
    // This time the brackets sit inside a JSON string, so the reply itself is shallow. The text
    // holds no object to extract and comes back whole, without the shortening that applies to
    // errors.
    server.on("/v1/chat/completions", Reply::chat(std::string(100'000, '[')));
    auto text = client::translate(config_for(server), "Hello", "fr");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->text.size(), 100'000u);
}

TEST(ChatClient, UnreachableServerNamesTheFullUrl) {
    FakeModelServer server;
    server.on("/v1/chat/completions", Reply::hang());
    // The second address accepts the request and never answers, so without a short limit the test
    // would wait for the full default time.
    client::ScopedRequestTimeout short_wait(300ms);
    // One address refuses the connection and the other stays silent until the time runs out. Both
    // must give the same kind of error and name the URL in the same way.
    for (std::string base : {closed_base_url(), server.base_url()}) {
        config::Config config;
        // The added slash must not show up doubled in the URL that the message quotes.
        config.base_url = base + "/";
        auto result = client::translate(config, "Hello", "fr");
        ASSERT_FALSE(result.ok()) << base;
        EXPECT_EQ(result.error().kind(), TranslateError::Kind::Unreachable);
        std::string message = result.error().message();
        EXPECT_TRUE(message.starts_with("Nimbo not reachable on " + base + "/chat/completions: ")) << message;
        EXPECT_TRUE(message.ends_with(". Is the Nimbo server running?")) << message;
    }
}

TEST(ChatClient, UnreachableMessageLeavesOutCredentialsWrittenIntoTheAddress) {
    const std::string base = closed_base_url();
    ASSERT_TRUE(base.starts_with("http://")) << base;
    config::Config config;
    config.base_url = "http://user:secret@" + base.substr(7);
    auto result = client::translate(config, "Hello", "fr");
    ASSERT_FALSE(result.ok());
    std::string message = result.error().message();
    // The address must read as if no credentials had been written: they are removed, not masked.
    EXPECT_TRUE(message.starts_with("Nimbo not reachable on " + base + "/chat/completions: ")) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
}

TEST(ChatClient, ParsesTheModelsAnswer) {
    struct Case {
        std::string answer;
        client::Translation expected;
    };
    // The answer is cut at the first end or turn marker before anything else, so "A</s>B<eos>C"
    // gives "A", and an object after a marker is not seen. Then an object is looked for anywhere
    // in the rest, and its "text" must be a string; otherwise the trimmed answer itself is the
    // translation. A missing or non-string "src" becomes "auto", but an empty one is kept. Text
    // taken from an object is not trimmed, as the line break in the last case shows.
    const std::vector<Case> cases = {
        {"{\"src\":\"fr\",\"text\":\"Bonjour\"}<end_of_turn>\nmore {\"text\":\"x\"}", {"Bonjour", "fr"}},
        {"Sure! Here it is: {\"src\":\"de\",\"text\":\"Hallo\"} Hope that helps.", {"Hallo", "de"}},
        {"  just a plain answer \n", {"just a plain answer", "auto"}},
        {"{\"text\":\"Hi\"}", {"Hi", "auto"}},
        {"{\"src\":\"\",\"text\":\"Hi\"}", {"Hi", ""}},
        {"{\"src\":\"en\",\"text\":5}", {"{\"src\":\"en\",\"text\":5}", "auto"}},
        {"} before {", {"} before {", "auto"}},
        {"Hola<|im_end|>", {"Hola", "auto"}},
        {"A</s>B<eos>C", {"A", "auto"}},
        {"<|endoftext|>", {"", "auto"}},
        {"x <start_of_turn>user {\"text\":\"late\"}", {"x", "auto"}},
        {"y<|turn>", {"y", "auto"}},
        {"[\"text\"]", {"[\"text\"]", "auto"}},
        {"{\"text\":\"a\\u00e9\\n\",\"src\":7}", {"a\xC3\xA9\n", "auto"}},
    };
    for (const auto& c : cases) EXPECT_EQ(client::parse_output(c.answer), c.expected) << c.answer;
}

TEST(ChatClient, ListsModelIdsThatAreStrings) {
    FakeModelServer server;
    // Entries with a numeric id or no id are passed over without failing the whole list, and the
    // order of the others is kept.
    server.on("/v1/models", Reply::with(200, R"({"data":[{"id":"a"},{"id":1},{"name":"b"},{"id":"c"}]})"));
    auto models = client::list_models(config_for(server));
    ASSERT_TRUE(models.ok()) << models.error().message();
    EXPECT_EQ(*models, (std::vector<std::string>{"a", "c"}));
    auto sent = server.requests().back();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "/v1/models");
    EXPECT_EQ(sent.header("Authorization"), "Bearer k-123");
}

TEST(ChatClient, ModelListFailures) {
    struct Case {
        std::string name;
        Reply reply;
        bool ok;
        std::string message;  // the error message, or "" for an empty list
    };
    // A JSON reply without a usable "data" array counts as an empty list and a success. Only a
    // failing status or a body that is not JSON is an error. Here a 404 is a bad response, unlike
    // in a translation, where it means that the model is not served.
    const std::vector<Case> cases = {
        {"no data", Reply::with(200, R"({"object":"list"})"), true, ""},
        {"data not an array", Reply::with(200, R"({"data":{"id":"a"}})"), true, ""},
        {"404", Reply::with(404, "gone", "text/plain"), false,
         "Nimbo returned an unexpected response: HTTP 404 Not Found: gone"},
        {"not JSON", Reply::with(200, "<html>", "text/html"), false, ""},
    };
    for (const auto& c : cases) {
        FakeModelServer server;
        server.on("/v1/models", c.reply);
        auto models = client::list_models(config_for(server));
        ASSERT_EQ(models.ok(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_TRUE(models->empty()) << c.name;
        } else {
            EXPECT_EQ(models.error().kind(), TranslateError::Kind::BadResponse) << c.name;
            if (!c.message.empty()) {
                EXPECT_EQ(models.error().message(), c.message) << c.name;
            }
        }
    }
    config::Config down;
    down.base_url = closed_base_url();
    auto unreachable = client::list_models(down);
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.error().kind(), TranslateError::Kind::Unreachable);
}

TEST(ChatClient, ServerOnlineOnlyForA2xxModelList) {
    FakeModelServer server;
    // A 204 has no body, so being online depends on the status alone and not on a list that can be
    // read.
    server.on("/ok/models", Reply::with(204, ""));
    server.on("/broken/models", Reply::with(500, "boom"));
    server.on("/silent/models", Reply::hang());
    // A server that accepts but never answers is given up on after a minute; the cases below
    // shorten that wait.
    EXPECT_EQ(client::request_timeout(), 60s);
    client::ScopedRequestTimeout short_wait(300ms);
    struct Case {
        std::string base_url;
        bool online;
    };
    // The four addresses cover success, a failing status, silence and a refused connection. Only
    // the first counts as online.
    for (const auto& c : {Case{server.origin() + "/ok", true}, Case{server.origin() + "/broken", false},
                          Case{server.origin() + "/silent", false}, Case{closed_base_url(), false}}) {
        config::Config config;
        config.base_url = c.base_url;
        EXPECT_EQ(client::server_online(config), c.online) << c.base_url;
    }
}

TEST(ChatClient, RequestBodyIsCompactJsonInFieldOrder) {
    client::ChatRequest request;
    request.model = "m";
    // Covers a tab, a quote, a control character, valid UTF-8 and a byte that is not valid UTF-8.
    // The space after \x01 and \xA9 matters in C++, because a hex escape takes in every hex digit
    // that follows it.
    request.messages.push_back({"user", "tab\tquote\" nul\x01 caf\xC3\xA9 bad\xFF"});
    EXPECT_EQ(client::to_json(request),
              "{\"model\":\"m\",\"messages\":[{\"role\":\"user\",\"content\":\"tab\\tquote\\\" nul\\u0001 "
              "caf\xC3\xA9 bad\xEF\xBF\xBD\"}],\"temperature\":0.2,\"max_tokens\":1024}");
}

}  // namespace
