/*
 * Tests which route answers a translation: the on-device helper first, then the local server, then
 * the online endpoints in their listed order. Each table case changes a fresh World, calls
 * client::translate_auto once, and compares the answer with its engine, or the error, as well as
 * how often the helper ran. Much of the table is about which error is left when every route fails.
 * The last test uses up the process's descriptors to see how a helper that cannot be started is
 * reported.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "client/routing.hpp"
#include "fakes/fake_ane.hpp"
#include "fakes/fake_model_server.hpp"

namespace {

using client::Engine;
using client::Translation;
using error::TranslateError;
using fakes::FakeModelServer;
using fakes::Reply;

// One helper, the local server and two online servers, all fake; the local server and the
// helper answer successfully until a case says otherwise.
struct World {
    fakes::FakeAne helper;
    FakeModelServer local;
    FakeModelServer first;
    FakeModelServer second;
    // An address with nothing listening on it, used wherever a route has to fail as unreachable.
    std::string closed_url;
    config::Config config;

    // The two online servers are ready to answer but are not listed in the config, so a case has
    // to add them as endpoints. No model is set either, which is why the errors below name the
    // default one.
    World() {
        closed_url = fakes::closed_base_url();
        helper.answer(0, R"({"text":"on device","source":"en"})");
        local.on("/v1/chat/completions", Reply::chat(R"({"src":"en","text":"local"})"));
        first.on("/v1/chat/completions", Reply::chat(R"({"src":"en","text":"first"})"));
        second.on("/v1/chat/completions", Reply::chat(R"({"src":"en","text":"second"})"));
        config.base_url = local.base_url();
        config.ane.helper = helper.path().string();
    }

    // The model must not be blank, or the endpoint would be skipped. The default spares most cases
    // from naming one.
    config::Endpoint endpoint(std::string label, std::string base_url, std::string model = "m-online") {
        return config::Endpoint{std::move(label), std::move(base_url), "k-online", std::move(model)};
    }
};

// The error counts only when there is no answer: the loop looks at the answer first, and the
// answer helper leaves the error at its default.
struct Expected {
    std::optional<std::pair<Translation, Engine>> answer;
    TranslateError error;
};

Expected answer(std::string text, Engine engine, std::string src = "en") {
    return {std::pair{Translation{std::move(text), std::move(src)}, std::move(engine)}, {}};
}

Expected failure(TranslateError error) { return {std::nullopt, std::move(error)}; }

TEST(TranslateAuto, TriesTheRoutesInOrder) {
    struct Case {
        std::string name;
        // Runs on a new World just before the call, so a case states only how it differs from the
        // working setup.
        std::function<void(World&)> arrange;
        Expected expected;
        // Zero shows that the helper was not started at all, and one that it was not tried again
        // after a failure.
        int helper_runs;
    };
    // An on-device reply counts as a success even as an empty object, which gives empty text and
    // "auto" as the source, and the local server is then not used.
    const std::vector<Case> cases = {
        {"on-device route disabled", [](World& w) { w.config.ane.enabled = false; },
         answer("local", Engine::Local()), 0},
        {"configured helper missing", [](World& w) { w.config.ane.helper = "/nonexistent/ov-ane"; },
         answer("local", Engine::Local()), 0},
        {"on-device success", [](World&) {}, answer("on device", Engine::NeuralEngine()), 1},
        {"on-device text only", [](World& w) { w.helper.answer(0, R"({"text":"Hi"})"); },
         answer("Hi", Engine::NeuralEngine(), "auto"), 1},
        {"on-device empty object", [](World& w) { w.helper.answer(0, "{}"); },
         answer("", Engine::NeuralEngine(), "auto"), 1},
        {"missing pair wins over the local failure",
         [](World& w) {
             // Exit status 5 together with a pair such as en->ko in the error output marks a
             // language pair that is not installed. That error is held back while the later routes
             // run, and is reported in place of the local server's failure because it tells the
             // user more.
             w.helper.answer(5, "", "ov-ane: en->ko is not installed here");
             w.config.base_url = w.closed_url;
         },
         failure(TranslateError::NotDownloaded("en", "ko")), 1},
        {"missing pair, local success", [](World& w) { w.helper.answer(5, "", "ov-ane: en->ko missing"); },
         answer("local", Engine::Local()), 1},
        {"exit 5 without a pair is dropped", [](World& w) { w.helper.answer(5, "", "ov-ane: nothing here"); },
         answer("local", Engine::Local()), 1},
        {"other helper failure is dropped for the local error",
         [](World& w) {
             // Any helper failure without a pair is forgotten once the local server has been
             // asked, so only the HTTP 500 is reported.
             w.helper.answer(1, "", "ov-ane: broken");
             w.local.on("/v1/chat/completions", Reply::with(500, "boom", "text/plain"));
         },
         failure(TranslateError::BadResponse("HTTP 500 Internal Server Error: boom")), 1},
        {"online off: endpoints are never asked",
         [](World& w) {
             // The endpoint is listed and would answer "first", but config.online.enabled is left
             // at its default, which is off.
             w.config.ane.enabled = false;
             w.local.on("/v1/chat/completions", Reply::with(422, ""));
             w.config.online.endpoints = {w.endpoint("First", w.first.base_url())};
         },
         failure(TranslateError::ModelNotServed("Hy-MT2-7B-4bit")), 0},
        {"first endpoint unreachable, second answers",
         [](World& w) {
             w.config.ane.enabled = false;
             w.local.on("/v1/chat/completions", Reply::with(422, ""));
             w.config.online.enabled = true;
             // The first failure does not end the search, and the answer carries the label of the
             // endpoint that gave it.
             w.config.online.endpoints = {w.endpoint("First", w.closed_url),
                                          w.endpoint("Dovrel Seoul", w.second.base_url())};
         },
         answer("second", Engine::Online("Dovrel Seoul")), 0},
        {"empty label reads online",
         [](World& w) {
             // Only a truly empty label is replaced by "online". The next case has a label of two
             // spaces, which is kept, so labels are not trimmed even though addresses are.
             w.config.ane.enabled = false;
             w.config.base_url = w.closed_url;
             w.config.online.enabled = true;
             w.config.online.endpoints = {w.endpoint("", w.first.base_url())};
         },
         answer("first", Engine::Online("online")), 0},
        {"label of blanks is kept",
         [](World& w) {
             w.config.ane.enabled = false;
             w.config.base_url = w.closed_url;
             w.config.online.enabled = true;
             w.config.online.endpoints = {w.endpoint("  ", w.first.base_url())};
         },
         answer("first", Engine::Online("  ")), 0},
        {"blank model is skipped, blanks around base_url are removed",
         [](World& w) {
             w.config.ane.enabled = false;
             w.config.base_url = w.closed_url;
             w.config.online.enabled = true;
             // The first endpoint's server would answer if it were asked, so "second" as the
             // result shows that a model made of blanks rules an endpoint out.
             w.config.online.endpoints = {w.endpoint("First", w.first.base_url(), "  "),
                                          w.endpoint("Second", "  " + w.second.base_url() + " \n")};
         },
         answer("second", Engine::Online("Second")), 0},
        {"every endpoint fails: the local error stands",
         [](World& w) {
             // Endpoint errors are not reported: neither the HTTP 500 nor the refused connection
             // replaces what the local server said.
             w.config.ane.enabled = false;
             w.local.on("/v1/chat/completions", Reply::with(404, ""));
             w.first.on("/v1/chat/completions", Reply::with(500, "endpoint failure"));
             w.config.online.enabled = true;
             w.config.online.endpoints = {w.endpoint("First", w.first.base_url()),
                                          w.endpoint("Second", w.closed_url)};
         },
         failure(TranslateError::ModelNotServed("Hy-MT2-7B-4bit")), 0},
        {"every endpoint fails: the missing pair stands",
         [](World& w) {
             // Three routes fail in three ways, and the missing pair outranks both the local 404
             // and the endpoint's 500.
             w.helper.answer(5, "", "ov-ane: en->ko");
             w.local.on("/v1/chat/completions", Reply::with(404, ""));
             w.first.on("/v1/chat/completions", Reply::with(500, "endpoint failure"));
             w.config.online.enabled = true;
             w.config.online.endpoints = {w.endpoint("First", w.first.base_url())};
         },
         failure(TranslateError::NotDownloaded("en", "ko")), 1},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so changed replies and the helper's run count start afresh.
        World world;
        c.arrange(world);
        auto result = client::translate_auto(world.config, "Hello", "ko");
        if (c.expected.answer) {
            ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message();
            EXPECT_EQ(*result, *c.expected.answer) << c.name;
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error(), c.expected.error) << c.name << ": " << result.error().message();
        }
        EXPECT_EQ(world.helper.runs(), c.helper_runs) << c.name;
    }
}

TEST(TranslateAuto, AnEndpointIsAskedWithItsOwnAddressKeyAndModel) {
    World world;
    world.config.ane.enabled = false;
    world.config.base_url = world.closed_url;
    world.config.online.enabled = true;
    // Blanks surround the address, key and model, and the address also ends in a slash. The values
    // checked below show each of them trimmed: one slash in the path, "Bearer k-9" and "m-9".
    world.config.online.endpoints = {config::Endpoint{"Dovrel", " " + world.first.base_url() + "/ ", " k-9 ", " m-9 "}};

    auto result = client::translate_auto(world.config, "Hello", "ko");
    ASSERT_TRUE(result.ok()) << result.error().message();
    auto sent = world.first.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/v1/chat/completions");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer k-9");
    EXPECT_TRUE(sent[0].body.starts_with(R"({"model":"m-9","messages":)")) << sent[0].body;
}

TEST(TranslateAuto, TheMissingPairMessageEndsWithTheBracketedCodes) {
    World world;
    // Only the codes are taken from the helper's output. Its wording, including the name it
    // mentions, does not reach the message, where en->ko becomes the two language names and
    // [en>ko].
    world.helper.answer(5, "", "ov-ane: en->ko is not available in Apertium");
    world.config.base_url = world.closed_url;
    auto result = client::translate_auto(world.config, "Hello", "ko");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "English -> Korean is not downloaded on this computer [en>ko]");
}

// Every descriptor this process may open, taken while it lives.
class AllDescriptorsTaken {
public:
    AllDescriptorsTaken() {
        ::getrlimit(RLIMIT_NOFILE, &before_);
        // A limit near what is open keeps the number taken small.
        rlimit lower = before_;
        // Only the soft limit is lowered, since a process may raise that again up to the hard
        // limit. A soft limit already below 512 is left alone.
        lower.rlim_cur = std::min<rlim_t>(before_.rlim_cur, 512);
        ::setrlimit(RLIMIT_NOFILE, &lower);
        // Duplicates standard input until the limit makes dup fail, which fills the gaps between
        // open descriptors too. Descriptor 0 must be open, or the first call would fail and
        // nothing would be taken.
        for (int fd; (fd = ::dup(0)) >= 0;) taken_.push_back(fd);
    }
    ~AllDescriptorsTaken() {
        for (int fd : taken_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &before_);
    }
    // A copy would close the same descriptor numbers a second time, and by then they could belong
    // to something else.
    AllDescriptorsTaken(const AllDescriptorsTaken&) = delete;
    AllDescriptorsTaken& operator=(const AllDescriptorsTaken&) = delete;

private:
    rlimit before_{};
    std::vector<int> taken_;
};

TEST(TranslateAuto, AHelperThatCannotBeStartedForWantOfDescriptorsSaysSoNotThatTheServerIsDown) {
    // The local server runs; it cannot be reached without a descriptor either.
    World world;
    // Declared outside the block so that the result outlives the shortage; the checks then run
    // with descriptors available again.
    std::optional<error::Result<std::pair<Translation, Engine>>> result;
    {
        // Taken only after World is complete, because its servers need descriptors to listen.
        AllDescriptorsTaken taken;
        result = client::translate_auto(world.config, "Hello", "ko");
    }
    ASSERT_FALSE(result->ok());
    // Unlike the helper failures dropped in the table above, this one is reported. The local
    // server fails for the same want of descriptors, so calling it unreachable would mislead.
    EXPECT_EQ(result->error().message(), "On-device translation unavailable: ov-ane could not be started: too many open files");
    EXPECT_EQ(world.helper.runs(), 0);
}

}  // namespace
