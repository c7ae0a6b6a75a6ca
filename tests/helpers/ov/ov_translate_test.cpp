/*
 * Runs the built ov program's translate and models commands against a fake model server in the
 * test process. Each test first registers the fake's replies, then writes a configuration pointing
 * at its address, and only then starts the program. What the program printed is checked, and in
 * several tests also the request that the fake recorded.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "fakes/fake_model_server.hpp"
#include "process/process.hpp"
#include "support/scoped_env.hpp"

namespace {

using fakes::closed_base_url;
using fakes::FakeModelServer;
using fakes::Reply;

// A temporary HOME whose config.toml (named by OV_CONFIG) points at `base_url`.
class CliWorld {
public:
    // home_ must stay declared above ov_config_, because the path put into the environment is
    // taken from it.
    CliWorld(const std::string& base_url, bool ane_enabled)
        : ov_config_("OV_CONFIG", (home_.path() / "config.toml").string()) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any program reads it.
        std::ofstream(home_.path() / "config.toml")
            << "base_url = \"" << base_url << "\"\napi_key = \"k-cli\"\nmodel = \"m-cli\"\n\n[targets]\nen = \"English\"\n"
            << "\n[ane]\nenabled = " << (ane_enabled ? "true" : "false") << "\nhelper = \"\"\n";
    }

private:
    support::TempHome home_;
    support::ScopedEnv ov_config_;
};

// A run that could not start is reported here and returns an empty Output, so the caller's own
// checks go on without reading a missing result.
process::Output run_ov(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
    auto ran = process::run({std::string(ORVANE_BIN_DIR) + "/ov", std::move(args), std::move(input)});
    EXPECT_TRUE(ran.ok()) << (ran.ok() ? "" : ran.error());
    return ran.ok() ? *ran : process::Output{};
}

TEST(OvTranslate, SendsTheChatRequestAndPrintsTheTranslation) {
    FakeModelServer server;
    // The model's answer is itself a JSON object, and only its text member should reach standard
    // output.
    server.on("/v1/chat/completions", Reply::chat(R"({"src":"en","text":"El gato duerme en la mesa."})"));
    CliWorld world(server.base_url(), false);

    auto ran = run_ov({"translate", "--to", "es", "The cat is sleeping on the table."});
    EXPECT_EQ(ran.status.code, 0) << ran.err;
    EXPECT_EQ(ran.out, "El gato duerme en la mesa.\n");
    EXPECT_EQ(ran.err, "");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer k-cli");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The body is compared as a whole string, so the order of members, the number format and each
    // word of the prompt count. Any change to the prompt has to be repeated here.
    EXPECT_EQ(requests[0].body,
              R"({"model":"m-cli","messages":[{"role":"user","content":"You are a professional translator. )"
              R"(Detect the source language. Translate the user's text into Spanish. Reply with ONLY a )"
              R"(single-line JSON object and nothing else, in the form {\"src\":\"<BCP-47 code of the source )"
              R"(language>\",\"text\":\"<the translation>\"}. Do not add explanations, notes, or markdown.)"
              R"(\n\nText to translate:\nThe cat is sleeping on the table."}],"temperature":0.2,"max_tokens":1024})");
}

TEST(OvTranslate, ReadsItsArguments) {
    FakeModelServer server;
    // This reply is not the JSON object that the prompt asks for, and the program is expected to
    // print it as it came.
    server.on("/v1/chat/completions", Reply::chat("ok"));
    CliWorld world(server.base_url(), false);
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> input;
        std::string hint_and_target;  // part of the prompt
        std::string text;             // the end of the message
    };
    // Standard input is read for "-" and also when no text is given. After "--" the same "-" is
    // plain text to translate. The second case also shows that an upper-case code is accepted and
    // that the trailing newline of the input is kept.
    const std::vector<Case> cases = {
        {{"translate", "Bonjour"}, std::nullopt, "Detect the source language. Translate the user's text into English.",
         "\nBonjour"},
        {{"translate", "--from", "FR", "--to", "ko", "-"}, "Bonjour\n",
         "The source language is French. Translate the user's text into Korean.", "\nBonjour\n"},
        {{"translate", "--to", "de"}, "from standard input", "into German.", "\nfrom standard input"},
        {{"translate", "--", "-"}, std::nullopt, "into English.", "\n-"},
    };
    for (const auto& c : cases) {
        auto ran = run_ov(c.args, c.input);
        EXPECT_EQ(ran.status.code, 0) << ran.err;
        EXPECT_EQ(ran.out, "ok\n");
        // The fake keeps the requests of all cases, so the newest one belongs to the run just
        // made.
        auto body = nlohmann::json::parse(server.requests().back().body);
        std::string content = body["messages"][0]["content"];
        EXPECT_NE(content.find(c.hint_and_target), std::string::npos) << content;
        // The text closes the message, so comparing the end shows that nothing was trimmed from it
        // or added after it.
        EXPECT_TRUE(content.ends_with("Text to translate:" + c.text)) << content;
    }
}

TEST(OvTranslate, FailuresGoToStandardErrorWithStatusOne) {
    FakeModelServer server;
    server.on("/v1/chat/completions", Reply::with(500, "boom", "text/plain"));
    server.on("/v1/models", Reply::with(500, "boom", "text/plain"));
    CliWorld world(server.base_url(), false);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The two server failures quote status and body, while the others are refused for their
    // arguments. Nothing may appear on standard output in either kind, so a caller that captures
    // it never takes an error for a translation.
    const std::vector<Case> cases = {
        {{"translate", "--to", "es", "Hello"},
         "Nimbo returned an unexpected response: HTTP 500 Internal Server Error: boom\n"},
        {{"translate", "--to", "en_US", "Hello"}, "bad target 'en_US'\n"},
        {{"translate", "--to"}, "usage: ov translate [--to CODE] [--from CODE] [TEXT|-]\n"},
        {{"translate", "one", "two"}, "usage: ov translate [--to CODE] [--from CODE] [TEXT|-]\n"},
        {{"models"}, "Nimbo returned an unexpected response: HTTP 500 Internal Server Error: boom\n"},
    };
    for (const auto& c : cases) {
        // Empty input is supplied so that a command reading standard input would reach its end at
        // once.
        auto ran = run_ov(c.args, "");
        EXPECT_EQ(ran.status.code, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(ran.out, "") << testing::PrintToString(c.args);
        EXPECT_EQ(ran.err, c.err) << testing::PrintToString(c.args);
    }
}

TEST(OvModels, PrintsOneModelPerLine) {
    FakeModelServer server;
    server.on("/v1/models", Reply::models({"Hy-MT2-7B-4bit", "gemma-3"}));
    CliWorld world(server.base_url(), false);
    auto ran = run_ov({"models"});
    EXPECT_EQ(ran.status.code, 0) << ran.err;
    EXPECT_EQ(ran.out, "Hy-MT2-7B-4bit\ngemma-3\n");
    // The models request must carry the configured key too, not just the translation request.
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer k-cli");
}

// No fake server is set up here, so the translation has to come from elsewhere. Its wording also
// differs from the canned reply in the first test, "está durmiendo" instead of "duerme".
TEST(OvTranslate, UsesTheOnDeviceHelperBesideItself) {
    CliWorld world(closed_base_url(), true);
    auto ran = run_ov({"translate", "--to", "es", "The cat is sleeping on the table."});
    EXPECT_EQ(ran.status.code, 0) << ran.err;
    EXPECT_EQ(ran.out, "El gato está durmiendo en la mesa.\n");
}

}  // namespace
