// The calling convention: names, argument reading, where bodies run, exactly one answer.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>

#include "command_support.hpp"
#include "commands/args.hpp"
#include "commands/call.hpp"
#include "commands/dispatcher.hpp"
#include "fakes/fake_ane.hpp"
#include "fakes/fake_model_server.hpp"
#include "support/scoped_env.hpp"

namespace {

using command_support::call;
using command_support::error_of;
using command_support::value_of;
using nlohmann::json;

TEST(Dispatcher, NamesOutsideTheTableAreNotFoundAndRunNothing) {
    // Lookup is exact: a missing "_cmd", other letter case or a trailing blank is a different
    // name. The empty name gives "Command  not found" with two spaces.
    for (std::string name : {"speak", "app_version", "APP_VERSION_CMD", "app_version_cmd ", ""}) {
        EXPECT_EQ(error_of(name, json::object()), "Command " + name + " not found");
        // The same error for a bytes payload shows that the name is looked up before the arguments
        // are examined.
        auto bytes = commands::dispatch_and_wait(name, commands::BytesPayload{"raw"});
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error(), "Command " + name + " not found");
    }
}

TEST(Dispatcher, AppVersionAnswersTheVersionWhateverTheArguments) {
    // The command reads no arguments, so even a payload that others refuse, such as null, an array
    // or raw bytes, cannot fail it.
    for (const commands::Payload& args : std::vector<commands::Payload>{
             json::object(), json{{"extra", 1}, {"text", "x"}}, json(nullptr), json::array({1, 2}),
             commands::BytesPayload{"\x01\x02"}}) {
        auto answer = commands::dispatch_and_wait("app_version_cmd", args);
        ASSERT_TRUE(answer.ok());
        // Must be changed together with the version the command answers.
        EXPECT_EQ(answer.value(), "2.7.45");
    }
}

// The error is compared whole, so the wording is part of the contract with the page.
struct ArgumentCase {
    std::string command;
    commands::Payload args;
    std::string error;
};

TEST(Dispatcher, ArgumentsThatCannotBeReadStopTheCallBeforeTheBody) {
    // Arguments are read in the command's own order and the first failure ends the call: with only
    // "text" given, that one reads well and `target` is reported. A null payload counts as an
    // object without keys. A bytes payload is refused even when its bytes would parse as the right
    // JSON.
    const std::vector<ArgumentCase> cases = {
        // The first argument in order is reported, with the missing-key text inside.
        {"translate_cmd", json::object(),
         "invalid args `text` for command `translate_cmd`: command translate_cmd missing required key text"},
        {"translate_cmd", json{{"text", "hi"}},
         "invalid args `target` for command `translate_cmd`: command translate_cmd missing required key target"},
        // The JSON reader's own type error, naming the value found and the type expected.
        {"translate_cmd", json{{"text", 5}, {"target", "en"}},
         "invalid args `text` for command `translate_cmd`: [json.exception.type_error.302] type must be string, "
         "but is number"},
        {"translate_cmd", json{{"text", nullptr}, {"target", "en"}},
         "invalid args `text` for command `translate_cmd`: [json.exception.type_error.302] type must be string, "
         "but is null"},
        // An optional argument that is present must still have its type.
        {"translate_cmd", json{{"text", "hi"}, {"target", "en"}, {"model", 7}},
         "invalid args `model` for command `translate_cmd`: [json.exception.type_error.302] type must be string, "
         "but is number"},
        {"set_engine_cmd", json{{"ane", "true"}},
         "invalid args `ane` for command `set_engine_cmd`: [json.exception.type_error.302] type must be boolean, "
         "but is string"},
        {"set_engine_cmd", commands::BytesPayload{"{\"ane\":true}"},
         "invalid args `ane` for command `set_engine_cmd`: command set_engine_cmd expected a value for key ane but "
         "the IPC call used a bytes payload"},
        {"engine_languages_cmd", json(nullptr),
         "invalid args `ane` for command `engine_languages_cmd`: command engine_languages_cmd missing required key "
         "ane"},
        // Records given whole name the field at fault.
        {"set_backend_cmd", json{{"backend", {{"base_url", "u"}, {"api_key", "k"}}}},
         "invalid args `backend` for command `set_backend_cmd`: missing field `model`"},
        {"set_backend_cmd", json{{"backend", {{"base_url", "u"}, {"api_key", "k"}, {"model", 1}}}},
         "invalid args `backend` for command `set_backend_cmd`: invalid type for field `model`: expected a string, "
         "found number"},
        {"set_backend_cmd", json{{"backend", json::array({"u", "k"})}},
         "invalid args `backend` for command `set_backend_cmd`: invalid length 2, expected struct Backend with 3 "
         "elements"},
        {"set_settings_cmd", json{{"settings", json::object()}},
         "invalid args `settings` for command `set_settings_cmd`: missing field `tts_output_dir`"},
        {"set_settings_cmd", json{{"settings", "light"}},
         "invalid args `settings` for command `set_settings_cmd`: invalid type: string, expected struct Settings"},
    };
    for (const auto& c : cases) {
        // A fresh home for each case, so a file that one call wrote by mistake is not blamed on
        // the next.
        support::TempHome home;
        auto answer = commands::dispatch_and_wait(c.command, c.args);
        ASSERT_FALSE(answer.ok()) << c.command;
        EXPECT_EQ(answer.error(), c.error);
        // The bodies of the writing commands never ran.
        EXPECT_FALSE(std::filesystem::exists(home.path() / ".config/orvane/config.toml")) << c.error;
        EXPECT_FALSE(std::filesystem::exists(home.path() / ".config/orvane/settings.json")) << c.error;
    }
}

// The page reads records as objects whose keys come in the order of the record's fields, the
// way they are declared, never sorted.
TEST(Dispatcher, RecordsReachThePageWithTheirFieldsInDeclarationOrder) {
    support::TempHome home;
    fakes::FakeModelServer server;
    // The model's reply is itself JSON text; its "src" and "text" come back as `detected_src` and
    // `text` in the translation record.
    server.on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"fr","text":"Hello"})"));
    fakes::FakeAne helper;
    helper.answer(0, R"(["en"])");
    // The helper is configured but switched off, which is why the engine status below has
    // "available" true and "ane" false.
    command_support::write_config(home.path(), server.base_url(),
                                  "[ane]\nenabled = false\nhelper = \"" + helper.path().string() + "\"\n");
    struct Case {
        std::string command;
        json args;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"translate_cmd", {{"text", "Bonjour"}, {"target", "en"}},
         R"({"text":"Hello","detected_src":"fr","engine":"local"})"},
        {"engine_status_cmd", json::object(), R"({"available":true,"ane":false})"},
        {"get_backend_cmd", json::object(),
         R"({"base_url":")" + server.base_url() + R"(","api_key":"k","model":"m-config"})"},
        {"langpacks_cmd", json::object(), R"({"asked":false,"langs":[{"code":"en","checked":true,"ready":true}]})"},
    };
    // Comparing the dumped text makes the key order count; comparing plain json values would hide
    // a sorted record.
    for (const auto& c : cases) EXPECT_EQ(value_of(c.command, c.args).dump(), c.reply) << c.command;
}

TEST(Dispatcher, KeysTheCommandDoesNotUseAreIgnored) {
    // "ane" holds a string here, which would be an error for a command that reads it as a boolean;
    // this one never looks at it. Blank text gives "auto", so the test sets up no model server.
    auto answer = call("detect_lang_cmd", json{{"text", "  "}, {"unused", json::array({1})}, {"ane", "x"}});
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), "auto");
}

// Argument kinds of commands that arrive later: a non-negative integer or null, a boolean or
// null, a list of strings.
TEST(ArgumentReaders, NonNegativeIntegerOrNull) {
    struct Case {
        json args;
        std::optional<std::uint64_t> value;
        std::string error;
    };
    // The command name serves only for the error text here, since read_arg is called directly and
    // nothing is dispatched.
    const std::string prefix = "invalid args `timeoutSecs` for command `transcribe_cmd`: ";
    // Several numbers appear both as literals and parsed, because the JSON library stores them
    // differently: a literal 60 is a signed integer, a parsed 60 an unsigned one, and both must be
    // accepted. Zero is a value and differs from absent. The string "60" is not converted.
    const std::vector<Case> cases = {
        {json{{"timeoutSecs", 60}}, 60, ""},
        {json::parse(R"({"timeoutSecs": 60})"), 60, ""},
        {json{{"timeoutSecs", 0}}, 0, ""},
        {json::object(), std::nullopt, ""},
        {json{{"timeoutSecs", nullptr}}, std::nullopt, ""},
        {json::parse(R"({"timeoutSecs": -1})"), std::nullopt,
         prefix + "invalid value: integer `-1`, expected a non-negative integer"},
        {json{{"timeoutSecs", -1}}, std::nullopt, prefix + "invalid value: integer `-1`, expected a non-negative integer"},
        {json::parse(R"({"timeoutSecs": 1.5})"), std::nullopt,
         prefix + "invalid type: floating point `1.5`, expected a non-negative integer"},
        {json{{"timeoutSecs", "60"}}, std::nullopt,
         prefix + "[json.exception.type_error.302] type must be number, but is string"},
    };
    for (const auto& c : cases) {
        auto read = commands::read_arg<std::optional<std::uint64_t>>("transcribe_cmd", c.args, "timeoutSecs");
        // An empty error marks the cases that must succeed. The value cannot do that, since
        // nullopt is also a good result when the key is missing or null.
        if (c.error.empty()) {
            ASSERT_TRUE(read.ok()) << c.args.dump() << ": " << read.error();
            EXPECT_EQ(read.value(), c.value) << c.args.dump();
        } else {
            ASSERT_FALSE(read.ok()) << c.args.dump();
            EXPECT_EQ(read.error(), c.error);
        }
    }
}

TEST(ArgumentReaders, BooleanOrNull) {
    // Missing and null both give nullopt, which stays apart from an explicit false.
    const std::vector<std::pair<json, std::optional<bool>>> cases = {
        {json::object(), std::nullopt},
        {json{{"useVl", nullptr}}, std::nullopt},
        {json{{"useVl", true}}, true},
        {json{{"useVl", false}}, false},
    };
    for (const auto& [args, expected] : cases) {
        auto read = commands::read_arg<std::optional<bool>>("translate_image_cmd", args, "useVl");
        ASSERT_TRUE(read.ok()) << args.dump();
        EXPECT_EQ(read.value(), expected) << args.dump();
    }
    // The number 1 does not pass for true; there is no conversion between kinds.
    auto wrong = commands::read_arg<std::optional<bool>>("translate_image_cmd", json{{"useVl", 1}}, "useVl");
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error(),
              "invalid args `useVl` for command `translate_image_cmd`: [json.exception.type_error.302] type must be "
              "boolean, but is number");
}

TEST(ArgumentReaders, ListOfStrings) {
    auto good = commands::read_arg<std::vector<std::string>>("prepare_langpacks_cmd",
                                                             json{{"langs", {"en", "de"}}}, "langs");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), (std::vector<std::string>{"en", "de"}));
    auto bad = commands::read_arg<std::vector<std::string>>("prepare_langpacks_cmd",
                                                            json{{"langs", json::array({"en", 1})}}, "langs");
    // One wrong element fails the whole list, and the good "en" before it is not handed on.
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(),
              "invalid args `langs` for command `prepare_langpacks_cmd`: [json.exception.type_error.302] type must be "
              "string, but is number");
}

TEST(Dispatcher, MainCommandsAnswerOnTheCallingThreadBeforeDispatchReturns) {
    bool answered = false;
    std::thread::id answered_on;
    // The callback holds references to local variables and writes a plain bool. Both are correct
    // only because it runs on this thread before dispatch returns.
    commands::dispatch("app_version_cmd", json::object(), [&](commands::Answer) {
        answered = true;
        answered_on = std::this_thread::get_id();
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(answered_on, std::this_thread::get_id());
}

TEST(Dispatcher, BlockingCommandsAnswerFromAnotherThread) {
    support::TempHome home;
    // The answer comes from another thread, so it is passed through a promise, and get() keeps
    // this function and its locals alive until it has arrived.
    std::promise<std::thread::id> answered_on;
    commands::dispatch("get_settings_cmd", json::object(),
                       [&](commands::Answer) { answered_on.set_value(std::this_thread::get_id()); });
    EXPECT_NE(answered_on.get_future().get(), std::this_thread::get_id());
}

// A call as a body sees it, answering into a promise.
struct RecordedCall {
    // The callback holds its own share of the promise. It and the counter stand before `call`, so
    // they are destroyed after it: a Call that ends unanswered still answers from its destructor
    // and needs both.
    std::shared_ptr<std::promise<commands::Answer>> answer = std::make_shared<std::promise<commands::Answer>>();
    // Atomic because blocking work answers from another thread.
    std::atomic<int> answers{0};
    commands::Call call{"test_cmd", [this, answer = answer](commands::Answer a) {
                            // A second set_value on a promise throws, so only the first answer is
                            // stored, while the counter still records any later one.
                            if (answers.fetch_add(1) == 0) answer->set_value(std::move(a));
                        }};
    // May be called once for each object, since a promise gives out its future only once.
    commands::Answer get() { return answer->get_future().get(); }
};

TEST(Call, BlockingWorkThatThrowsFailsTheCallInsteadOfTheProcess) {
    {
        RecordedCall r;
        // The return type is spelled out because a body that only throws would otherwise be
        // deduced as void, and the case is about work that yields a value.
        r.call.blocking([]() -> int { throw std::runtime_error("boom"); });
        auto answer = r.get();
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), "task failed: boom");
    }
    {
        RecordedCall r;
        // An int is not a std::exception and has no message, so the error text is a fixed one.
        r.call.blocking([]() -> int { throw 42; });
        auto answer = r.get();
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), "task failed with an unknown exception");
    }
    {
        // A body that has its own answer for that case gives it instead.
        RecordedCall r;
        // The second function receives the failure's text, and what it returns becomes a
        // successful answer: the call gives false, not an error.
        r.call.blocking([]() -> bool { throw std::runtime_error("boom"); }, [](const std::string&) { return false; });
        auto answer = r.get();
        ASSERT_TRUE(answer.ok());
        EXPECT_EQ(answer.value(), false);
    }
}

TEST(Call, OnlyTheFirstAnswerReachesThePage) {
    RecordedCall r;
    r.call.ok("first");
    r.call.fail("second");
    EXPECT_EQ(r.get().value(), "first");
    // The recorder counts each answer that gets to it, so 1 means that the Call itself held the
    // second one back.
    EXPECT_EQ(r.answers.load(), 1);
}

TEST(Call, ACallDroppedWithoutAnswerIsStillAnswered) {
    // Declared outside the inner block, so it outlives the Call whose destructor fills it in.
    std::optional<commands::Answer> answer;
    { commands::Call lost("lost_cmd", [&](commands::Answer a) { answer = std::move(a); }); }
    // No waiting is needed: the answer is given on this thread as the block ends. Without it the
    // page would wait forever for a command whose body forgot to answer.
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), "command lost_cmd ended without an answer");
}

}  // namespace
