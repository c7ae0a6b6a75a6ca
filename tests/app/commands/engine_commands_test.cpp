// The engine, backend and model commands through the dispatcher.

#include <gtest/gtest.h>

#include <thread>

#include "command_support.hpp"
#include "config/config.hpp"
#include "fakes/fake_ane.hpp"
#include "fakes/fake_model_server.hpp"
#include "support/scoped_env.hpp"

namespace {

using command_support::error_of;
using command_support::value_of;
using fakes::closed_base_url;
using nlohmann::json;
using ojson = nlohmann::ordered_json;

// Returns TOML text to follow the main settings. The helper path goes between quotes without
// escaping, so it must not contain a quote or a backslash.
std::string ane_table(bool enabled, const std::string& helper) {
    return std::string("[ane]\nenabled = ") + (enabled ? "true" : "false") + "\nhelper = \"" + helper + "\"\n";
}

// A failed load is recorded as a test failure and a default Config is returned, so value() is not
// called on an error and the caller's own checks still run.
config::Config stored_config(const support::TempHome& home) {
    auto config = config::Config::from_path(command_support::config_file(home.path()));
    EXPECT_TRUE(config.ok());
    return config.ok() ? config.value() : config::Config{};
}

// JSON arrays compare element by element, so the order of the codes is checked as well as the set.
TEST(EngineLanguagesCmd, WithoutTheOnDeviceRouteAnswersTheFixedTargets) {
    const ojson expected = {"zh", "en", "fr", "pt", "es", "ja", "tr", "ru", "ar", "ko", "th", "it", "de",
                           "vi", "ms", "id", "tl", "hi", "zh-tw", "pl", "cs", "nl", "km", "my", "fa", "gu",
                           "ur", "te", "mr", "he", "bn", "ta", "uk", "bo", "kk", "mn", "ug", "yue"};
    EXPECT_EQ(expected.size(), 38u);
    EXPECT_EQ(value_of("engine_languages_cmd", {{"ane", false}}), expected);
}

// The helper's output decides the answer, not its exit code: the first case exits with 1 and its
// list still counts. There "nb" becomes "no" and the repeated "en" stays. Output that is not an
// array of strings gives an empty list; ["en",1] is dropped whole, not cut down to "en".
TEST(EngineLanguagesCmd, WithTheOnDeviceRouteAnswersTheHelpersListOrNothing) {
    struct Case {
        int exit_code;
        std::string out;
        ojson expected;
    };
    const std::vector<Case> cases = {
        {1, R"(["en","nb","en"])", ojson{"en", "no", "en"}},
        {0, "[\"fr\",\"de\"]\n", ojson{"fr", "de"}},
        {0, "", ojson::array()},
        {0, "not json", ojson::array()},
        {0, R"({"en":true})", ojson::array()},
        {0, R"(["en",1])", ojson::array()},
    };
    for (const auto& c : cases) {
        // A new home and helper for each case, so the arguments checked below come from this call
        // alone.
        support::TempHome home;
        fakes::FakeAne helper;
        helper.answer(c.exit_code, c.out);
        command_support::write_config(home.path(), closed_base_url(), ane_table(true, helper.path().string()));
        EXPECT_EQ(value_of("engine_languages_cmd", {{"ane", true}}), c.expected) << c.out;
        EXPECT_EQ(helper.args(), (std::vector<std::string>{"languages"}));
    }
    support::TempHome home;
    // A helper path with nothing behind it gives an empty list too, not an error.
    command_support::write_config(home.path(), closed_base_url(), ane_table(true, (home.path() / "missing").string()));
    EXPECT_EQ(value_of("engine_languages_cmd", {{"ane", true}}), ojson::array());
}

// The two fields are independent: "available" follows the helper file and "ane" the stored switch.
// Each half of the test sets one true and the other false, so swapped fields would show.
TEST(EngineStatusCmd, TellsWhetherTheHelperIsFoundAndTheRouteOn) {
    support::TempHome home;
    fakes::FakeAne helper;
    command_support::write_config(home.path(), closed_base_url(), ane_table(true, (home.path() / "missing").string()));
    EXPECT_EQ(value_of("engine_status_cmd"), (ojson{{"available", false}, {"ane", true}}));
    // Rewriting the file between two calls also shows that the command does not answer from the
    // configuration it saw first.
    command_support::write_config(home.path(), closed_base_url(), ane_table(false, helper.path().string()));
    EXPECT_EQ(value_of("engine_status_cmd"), (ojson{{"available", true}, {"ane", false}}));
}

TEST(SetEngineCmd, SwitchesTheRouteAndKeepsEveryOtherKey) {
    support::TempHome home;
    command_support::write_config(home.path(), "http://stored/v1", ane_table(true, "/x/ov-ane"));
    // Success is answered with JSON null, so the effect has to be read back from the stored file.
    EXPECT_EQ(value_of("set_engine_cmd", {{"ane", false}}), nullptr);
    auto config = stored_config(home);
    EXPECT_FALSE(config.ane.enabled);
    EXPECT_EQ(config.ane.helper, "/x/ov-ane");
    EXPECT_EQ(config.base_url, "http://stored/v1");
    EXPECT_EQ(config.model, "m-config");
}

TEST(SetEngineCmd, ASaveFailureIsAnsweredWithItsMessage) {
    support::TempHome home;
    std::filesystem::create_directories(home.path() / ".config");
    // A regular file stands where the configuration folder belongs, so config.toml cannot be
    // created below it.
    std::ofstream(home.path() / ".config/orvane") << "not a folder";
    // rfind with position 0 matches only at the start, which leaves the rest of the message open.
    EXPECT_EQ(error_of("set_engine_cmd", {{"ane", true}}).rfind("config error: ", 0), 0u);
}

TEST(BackendCmds, WithoutAConfigurationAnswerTheBuiltInDefaults) {
    // Not used again by name: it gives the test a home without a configuration file, so the
    // built-in values have to come through.
    support::TempHome home;
    EXPECT_EQ(value_of("get_backend_cmd"),
              (ojson{{"base_url", "http://localhost:8000/v1"}, {"api_key", "vulk"}, {"model", "Hy-MT2-7B-4bit"}}));
    EXPECT_EQ(value_of("default_model_cmd"), "Hy-MT2-7B-4bit");
}

TEST(SetBackendCmd, StoresTrimmedValuesAndKeepsAddressAndModelWhenEmpty) {
    struct Case {
        json backend;
        ojson stored;
    };
    const std::vector<Case> cases = {
        {{{"base_url", "   "}, {"api_key", "  "}, {"model", " m1 "}},
         {{"base_url", "http://stored/v1"}, {"api_key", ""}, {"model", "m1"}}},
        {{{"base_url", " http://new/v1 "}, {"api_key", " key2 "}, {"model", ""}, {"unused", 1}},
         {{"base_url", "http://new/v1"}, {"api_key", "key2"}, {"model", "m-config"}}},
        {json::array({"http://a/v1", "x", "y"}), {{"base_url", "http://a/v1"}, {"api_key", "x"}, {"model", "y"}}},
    };
    for (const auto& c : cases) {
        support::TempHome home;
        command_support::write_config(home.path(), "http://stored/v1");
        EXPECT_EQ(value_of("set_backend_cmd", {{"backend", c.backend}}), nullptr);
        EXPECT_EQ(value_of("get_backend_cmd"), c.stored) << c.backend.dump();
        EXPECT_FALSE(stored_config(home).ane.enabled) << "other keys stay as loaded";
    }
}

// Each writer reads, changes and saves config.toml whole; inside the process they take turns,
// so neither change is lost.
TEST(ConfigWriters, ConcurrentEngineAndBackendChangesAreBothKept) {
    support::TempHome home;
    command_support::write_config(home.path(), "http://stored/v1", ane_table(true, ""));
    std::vector<std::thread> threads;
    // Threads of the same kind write the same values, so the expected result does not depend on
    // their order. A last save built on a stale read could bring back the enabled route or the old
    // model.
    for (int i = 0; i < 12; ++i) {
        threads.emplace_back([] { value_of("set_engine_cmd", {{"ane", false}}); });
        threads.emplace_back([] {
            // The empty address keeps the stored one, so this writer changes only the key and the
            // model.
            value_of("set_backend_cmd", {{"backend", {{"base_url", ""}, {"api_key", "k"}, {"model", "m-new"}}}});
        });
    }
    // All writers must be finished before the file is read, and before home goes away.
    for (auto& t : threads) t.join();
    auto config = stored_config(home);
    EXPECT_FALSE(config.ane.enabled);
    EXPECT_EQ(config.model, "m-new");
}

TEST(ListModelsCmd, AnswersTheServersIdsOrTheRequestError) {
    support::TempHome home;
    fakes::FakeModelServer server;
    // Deliberately out of alphabetical order: the ids must come back in the order the server gave
    // them.
    server.on("/v1/models", fakes::Reply::models({"b-model", "a-model"}));
    command_support::write_config(home.path(), server.base_url());
    EXPECT_EQ(value_of("list_models_cmd"), (ojson{"b-model", "a-model"}));

    // Kept in a variable because the same address goes into the configuration and into the
    // expected message.
    std::string closed = closed_base_url();
    command_support::write_config(home.path(), closed);
    // Only the start is compared; what follows the address is the detail of the failed connection.
    EXPECT_EQ(error_of("list_models_cmd").rfind("Nimbo not reachable on " + closed + "/models: ", 0), 0u);
}

TEST(ServerStatusCmd, TrueExactlyWhenTheServerAnswersItsModelList) {
    support::TempHome home;
    fakes::FakeModelServer server;
    server.on("/v1/models", fakes::Reply::models({"m"}));
    command_support::write_config(home.path(), server.base_url());
    EXPECT_EQ(value_of("server_status_cmd"), true);
    // Replaces the reply registered above for the same path. A server that responds with an error
    // status counts as down, just like the closed address below, and both give false rather than a
    // command error.
    server.on("/v1/models", fakes::Reply::with(503, "{}"));
    EXPECT_EQ(value_of("server_status_cmd"), false);
    command_support::write_config(home.path(), closed_base_url());
    EXPECT_EQ(value_of("server_status_cmd"), false);
}

}  // namespace
