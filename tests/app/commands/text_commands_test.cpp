// translate_cmd and detect_lang_cmd through the dispatcher, against the fake model server and helper.

#include <gtest/gtest.h>

#include "command_support.hpp"
#include "fakes/fake_ane.hpp"
#include "fakes/fake_model_server.hpp"
#include "support/scoped_env.hpp"

namespace {

using command_support::error_of;
using command_support::value_of;
using nlohmann::json;
using ojson = nlohmann::ordered_json;

// The model named in each chat request the server received.
std::vector<std::string> requested_models(const fakes::FakeModelServer& server) {
    // Other paths are skipped, so the list has one entry for each translation attempt, in the
    // order the requests came.
    std::vector<std::string> models;
    for (const auto& r : server.requests()) {
        if (r.path == "/v1/chat/completions") models.push_back(json::parse(r.body)["model"].get<std::string>());
    }
    return models;
}

TEST(TranslateCmd, TranslatesThroughTheLocalServerIntoTheValidatedTarget) {
    support::TempHome home;
    fakes::FakeModelServer server;
    server.on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"fr","text":"Hello"})"));
    command_support::write_config(home.path(), server.base_url());

    // The padded, upper-case target is accepted as "en": the prompt checked below names the
    // language as English.
    auto reply = value_of("translate_cmd", {{"text", "Bonjour"}, {"target", " EN "}});
    EXPECT_EQ(reply, (ojson{{"text", "Hello"}, {"detected_src", "fr"}, {"engine", "local"}}));
    // Exactly one request: the source language comes back in the same reply as the translation,
    // not from a separate call.
    ASSERT_EQ(server.requests().size(), 1u);
    auto content = json::parse(server.requests()[0].body)["messages"][0]["content"].get<std::string>();
    EXPECT_NE(content.find("into English."), std::string::npos);
    EXPECT_NE(content.find("Text to translate:\nBonjour"), std::string::npos);
}

TEST(TranslateCmd, ANonEmptyModelOverridesTheConfiguredOneForThisCallOnly) {
    support::TempHome home;
    fakes::FakeModelServer server;
    server.on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"en","text":"x"})"));
    command_support::write_config(home.path(), server.base_url());
    std::string config_before = command_support::read_text(command_support::config_file(home.path()));

    // Absent, null and empty all mean no override. A single space is not empty, so it goes to the
    // server as the model name without trimming.
    const std::vector<json> args = {
        {{"text", "a"}, {"target", "de"}},
        {{"text", "a"}, {"target", "de"}, {"model", nullptr}},
        {{"text", "a"}, {"target", "de"}, {"model", ""}},
        {{"text", "a"}, {"target", "de"}, {"model", "m-call"}},
        {{"text", "a"}, {"target", "de"}, {"model", " "}},
    };
    for (const auto& a : args) value_of("translate_cmd", a);
    // The last entry also shows that "m-call" did not stick: the call after it sends its own
    // value. The unchanged file text below shows that nothing was saved either.
    EXPECT_EQ(requested_models(server), (std::vector<std::string>{"m-config", "m-config", "m-config", "m-call", " "}));
    EXPECT_EQ(command_support::read_text(command_support::config_file(home.path())), config_before);
}

TEST(TranslateCmd, ATargetThatIsNoLanguageCodeFailsBeforeAnyWork) {
    support::TempHome home;
    fakes::FakeModelServer server;
    server.on("/v1/chat/completions", fakes::Reply::chat("x"));
    command_support::write_config(home.path(), server.base_url());
    // One target for each way to fail: an underscore, nothing, only blanks, a blank inside, a
    // digit and a letter outside ASCII. The message quotes the target untrimmed, so a single space
    // reads as bad target ' '.
    for (std::string target : {"en_US", "", " ", "zh tw", "pt1", "Ünglish"}) {
        EXPECT_EQ(error_of("translate_cmd", {{"text", "a"}, {"target", target}}), "bad target '" + target + "'");
    }
    // The server would have answered, so an empty record proves that the target is checked before
    // a request is made.
    EXPECT_TRUE(server.requests().empty());
}

TEST(TranslateCmd, AnswersWithTheRouteThatTranslated) {
    support::TempHome home;
    fakes::FakeModelServer local;
    fakes::FakeModelServer online;
    fakes::FakeAne helper;
    // The local server refuses with 404 throughout, so an answer can only come from one of the
    // other two routes.
    local.on("/v1/chat/completions", fakes::Reply::with(404, "{}"));
    online.on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"ko","text":"Hi"})"));
    // The helper reports success with exit code 0 and its JSON; its "source" becomes detected_src
    // in the reply.
    helper.answer(0, R"({"text":"Hola","source":"en"})");
    std::string endpoint = "[online]\nenabled = true\n\n[[online.endpoints]]\nlabel = \"Dovrel Seoul\"\nbase_url = \"" +
                           online.base_url() + "\"\napi_key = \"t\"\nmodel = \"m-online\"\n";

    command_support::write_config(home.path(), local.base_url(), endpoint + "\n[ane]\nenabled = false\n");
    // With the helper switched off the online endpoint translates, and the engine is that
    // endpoint's label from the config, not a fixed word.
    EXPECT_EQ(value_of("translate_cmd", {{"text", "a"}, {"target", "en"}}),
              (ojson{{"text", "Hi"}, {"detected_src", "ko"}, {"engine", "Dovrel Seoul"}}));

    command_support::write_config(home.path(), local.base_url(),
                                  endpoint + "\n[ane]\nenabled = true\nhelper = \"" + helper.path().string() + "\"\n");
    // The online endpoint is still enabled and would answer "Hi", so getting "Hola" shows that the
    // helper is preferred to it.
    EXPECT_EQ(value_of("translate_cmd", {{"text", "Hello"}, {"target", "es"}}),
              (ojson{{"text", "Hola"}, {"detected_src", "en"}, {"engine", "ane"}}));
    // Only the target is passed as an argument. The text goes in as input, which keeps it off the
    // command line.
    EXPECT_EQ(helper.args(), (std::vector<std::string>{"translate", "es"}));
    EXPECT_EQ(helper.input(), "Hello");
}

TEST(TranslateCmd, RouteFailuresReachThePageAsTheirMessageUnchanged) {
    support::TempHome home;
    fakes::FakeModelServer server;
    fakes::FakeAne helper;
    // No other route is set up at this point, so the server's status and body are all there is to
    // report.
    server.on("/v1/chat/completions", fakes::Reply::with(500, "boom", "text/plain"));
    command_support::write_config(home.path(), server.base_url());
    EXPECT_EQ(error_of("translate_cmd", {{"text", "a"}, {"target", "en"}}),
              "Nimbo returned an unexpected response: HTTP 500 Internal Server Error: boom");

    // A language pair the helper lacks wins over the server's failure, so the page can offer it.
    helper.answer(5, "", "ov-ane: en->ko not installed\n");
    command_support::write_config(home.path(), server.base_url(),
                                  "[ane]\nenabled = true\nhelper = \"" + helper.path().string() + "\"\n");
    EXPECT_EQ(error_of("translate_cmd", {{"text", "a"}, {"target", "ko"}}),
              "English -> Korean is not downloaded on this computer [en>ko]");
}

TEST(DetectLangCmd, AnswersTheCodeOrAuto) {
    // Text of blanks only has nothing to detect, so the answer is "auto" and not an error.
    EXPECT_EQ(value_of("detect_lang_cmd", {{"text", "   "}}), "auto");
    EXPECT_EQ(value_of("detect_lang_cmd",
                       {{"text", "The quick brown fox jumps over the lazy dog while the children watch it happily."}}),
              "en");
}

}  // namespace
