// The page API in a real web view: calls reach the command handler and come back as the result
// or the plain error string, whatever thread answers; events reach listeners until they stop
// listening. Serves a small page of its own so that only the bridge is under test.

#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "context/context.hpp"
#include "events.hpp"
#include "shell/app.hpp"
#include "small_page.hpp"
#include "support/scoped_env.hpp"

namespace shell {
namespace {

// Scripts in a real web view call a command handler written in the test, and their results come
// back as JSON. run() starts the application with that handler, waits for the page to load and
// passes control to the test's steps, which chain further scripts through script(). It returns
// only after something calls app.quit(), so every chain of steps has to end in that call. Results
// are therefore stored in variables of the test and checked after run().
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs a display (run through tools/in-test-session)";
    }

    // Loads the page and, once it has loaded, hands the app to `steps`, which runs scripts in
    // the page and quits when done.
    void run(CommandHandler handler, std::function<void(App&)> steps) {
        auto created = App::create(small_page_options("bridge", std::move(handler)));
        // A failed assertion here leaves only run(); the test body goes on to its own
        // expectations.
        ASSERT_TRUE(created.ok()) << created.error();
        App& app = *created.value();
        app.main_window().show();
        // The reference to app stays valid because `created` lives in this frame until app.run()
        // returns.
        app.page().on_loaded([&app, steps] { steps(app); });
        app.run();
    }

    // Runs `script` in the page; `then` receives its JSON result (an error fails the test).
    static void script(App& app, const std::string& body, std::function<void(nlohmann::json)> then) {
        app.page().call_function(body, [&app, then](std::optional<std::string> json, std::string error) {
            // On an error `then` is not called, so quitting here is what ends the main loop.
            if (!json) {
                ADD_FAILURE() << error;
                app.quit();
                return;
            }
            then(nlohmann::json::parse(*json));
        });
    }

    // Built anew for each test, before SetUp and so before any application exists.
    support::TempHome home;
};

TEST_F(BridgeTest, CallsResolveWithTheResultOrRejectWithThePlainString) {
    std::vector<std::string> names;
    // Both the name and the kind of payload select a branch: "echo" sent with bytes would end in
    // the last one as not found.
    CommandHandler handler = [&](const std::string& name, const commands::Payload& args, commands::Reply reply) {
        names.push_back(name);
        if (name == "echo" && std::holds_alternative<nlohmann::json>(args)) {
            // Answered from another thread, as pool commands are.
            auto echoed = nlohmann::ordered_json::parse(std::get<nlohmann::json>(args).dump());
            // The thread is detached and may outlive this call, so it holds copies of the value
            // and the reply.
            std::thread([echoed, reply] { reply(echoed); }).detach();
        } else if (name == "bytes" && std::holds_alternative<commands::BytesPayload>(args)) {
            // Larger than one piece of the page's encoding, every byte value in place.
            const std::string& bytes = std::get<commands::BytesPayload>(args).bytes;
            bool same = bytes.size() == 70000;
            // Byte i is i * 7 cut to eight bits, as a Uint8Array stores it: i = 37 gives 259, kept
            // as 3. As 7 is odd, any 256 bytes in a row cover every value.
            for (std::size_t i = 0; same && i < bytes.size(); ++i) same = bytes[i] == static_cast<char>(i * 7);
            reply(nlohmann::ordered_json(same));
        } else if (name == "fail") {
            reply(util::err(std::string("it failed: ünïcode")));
        } else {
            reply(util::err("Command " + name + " not found"));
        }
    };
    // Stays null when the script fails, and indexing it then yields null, so the expectations fail
    // without throwing.
    nlohmann::json result;
    run(handler, [&](App& app) {
        // The last two messages are posted straight to the message handler, past api.invoke, to
        // send what the API itself would not. Their refusals are read from e.message, while a
        // failed invoke is caught as the string itself. Setting window.__ORVANE__ to null must
        // leave the same object in place.
        script(app, R"JS(
            const api = window.__ORVANE__;
            const out = {};
            out.echo = await api.invoke('echo', { textValue: 'hé', list: [1, null, true], nested: { n: 1.5 } });
            out.noArgs = await api.invoke('echo');
            try { await api.invoke('fail', {}); } catch (e) { out.fail = e; out.failType = typeof e; }
            try { await api.invoke('nope'); } catch (e) { out.unknown = e; }
            const bytes = new Uint8Array(70000);
            for (let i = 0; i < bytes.length; i++) bytes[i] = i * 7;
            out.bytes = await api.invoke('bytes', bytes);
            // Arguments nested beyond any real call still get their one answer.
            const post = window.webkit.messageHandlers.orvane;
            const deepArgs = '['.repeat(50000) + ']'.repeat(50000);
            try { out.deepArgs = await post.postMessage({ op: 'invoke', name: 'echo', args: deepArgs }); }
            catch (e) { out.deepArgs = e.message; }
            // Damaged bytes are refused, not decoded into other bytes.
            try { out.badBytes = await post.postMessage({ op: 'invoke', name: 'bytes', base64: 'AQ*/' }); }
            catch (e) { out.badBytes = e.message; }
            window.__ORVANE__ = null;
            out.frozen = Object.isFrozen(api) && window.__ORVANE__ === api;
            return out;
        )JS", [&](nlohmann::json r) {
            result = std::move(r);
            app.quit();
        });
    });
    // nlohmann::json sorts its keys, so their order plays no part in this comparison.
    EXPECT_EQ(result["echo"], nlohmann::json::parse(R"({"textValue":"hé","list":[1,null,true],"nested":{"n":1.5}})"));
    EXPECT_EQ(result["noArgs"], nlohmann::json::object());
    EXPECT_EQ(result["fail"], "it failed: ünïcode");
    EXPECT_EQ(result["failType"], "string");
    EXPECT_EQ(result["unknown"], "Command nope not found");
    EXPECT_EQ(result["bytes"], true);
    EXPECT_EQ(result["deepArgs"], "invalid message");
    EXPECT_EQ(result["badBytes"], "invalid message");
    EXPECT_EQ(result["frozen"], true);
    // Seven messages were sent but five names recorded: both invalid ones were refused before
    // reaching the handler.
    EXPECT_EQ(names, (std::vector<std::string>{"echo", "echo", "fail", "nope", "bytes"}));
}

TEST_F(BridgeTest, ListenersGetEventsFromAnyThreadUntilTheyStop) {
    nlohmann::json before_unlisten, after_unlisten;
    run([](const std::string&, const commands::Payload&, commands::Reply reply) { reply(nlohmann::ordered_json()); }, [&](App& app) {
        script(app, R"JS(
            window.got = [];
            window.stop = window.__ORVANE__.listen('progress', (payload) => window.got.push(payload));
            window.__ORVANE__.listen('other', () => window.got.push('wrong listener'));
            return null;
        )JS", [&](nlohmann::json) {
            // join() blocks the main thread, so emit has to return without help from the main
            // loop. Both events are emitted before the next script is requested.
            std::thread([] {
                events::emit("progress", {{"done", 1}, {"total", 2}});
                events::emit("progress", "line two");
            }).join();
            // The 300 ms give the events time to reach the page before its listener stops.
            script(app, "await new Promise((r) => setTimeout(r, 300)); window.stop(); return window.got;",
                   [&](nlohmann::json got) {
                       before_unlisten = std::move(got);
                       // Emitted after the listener has stopped; the next wait gives a wrongly
                       // delivered 3 time to appear.
                       events::emit("progress", 3);
                       script(app, "await new Promise((r) => setTimeout(r, 300)); return window.got;",
                              [&](nlohmann::json later) {
                                  after_unlisten = std::move(later);
                                  app.quit();
                              });
                   });
        });
    });
    // One expected value serves both checks: the events in order, no 3 and no "wrong listener".
    auto expected = nlohmann::json::parse(R"([{"done":1,"total":2},"line two"])");
    EXPECT_EQ(before_unlisten, expected);
    EXPECT_EQ(after_unlisten, expected);
}

}  // namespace
}  // namespace shell
