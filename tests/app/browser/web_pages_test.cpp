// The three commands that open pages, with a launcher that records what would be started.

#include <gtest/gtest.h>

#include "app/browser/browser_sandbox.hpp"
#include "app/commands/command_support.hpp"
#include "browser/server_processes.hpp"
#include "fakes/fake_model_server.hpp"
#include "support/scoped_env.hpp"

namespace {

using browser_test::BrowserSandbox;
using command_support::call;
using command_support::error_of;
using nlohmann::json;

using Argv = std::vector<std::string>;

TEST(OpenUrlCmd, OpensOnlyHttpAndHttpsLinksTrimmed) {
    BrowserSandbox sandbox;
    struct Case {
        std::string url;
        std::optional<std::string> opened;  // nothing: refused
    };
    // Blanks, tabs and newlines are cut from both ends before the scheme is checked. The check is
    // exact: a scheme in capitals is refused, and so is "http:/" with one slash. A bare host is
    // refused here, whereas the two commands tested below complete it with https.
    const Case cases[] = {
        {"https://example.com/a?b=c", "https://example.com/a?b=c"},
        {"  http://example.com/ \n\t", "http://example.com/"},
        {"HTTPS://EXAMPLE.COM", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"http:/example.com", std::nullopt},
        {"example.com", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        // The launcher keeps its record across the cases, so each case compares against the count
        // taken before its own call.
        auto before = sandbox.launcher.started().size();
        auto answer = call("open_url_cmd", {{"url", c.url}});
        auto started = sandbox.launcher.started();
        if (c.opened) {
            ASSERT_TRUE(answer.ok()) << c.url << ": " << answer.error();
            EXPECT_EQ(answer.value(), json(nullptr));
            ASSERT_EQ(started.size(), before + 1) << c.url;
            EXPECT_EQ(started.back(), (Argv{"/usr/bin/xdg-open", *c.opened}));
        } else {
            ASSERT_FALSE(answer.ok()) << c.url;
            EXPECT_EQ(answer.error(), "only http(s) links can be opened");
            // A refusal must come before the launcher is reached; an error answer alone would not
            // show that.
            EXPECT_EQ(started.size(), before) << c.url;
        }
    }
}

TEST(OpenUrlCmd, ReportsAnOpenerThatCannotStart) {
    BrowserSandbox sandbox;
    sandbox.launcher.fail_with("No such file or directory");
    // The message carries the trimmed address, without the blanks that were passed in.
    EXPECT_EQ(error_of("open_url_cmd", {{"url", " https://example.com "}}),
              "could not open https://example.com: No such file or directory");
}

TEST(OpenWebCmd, OpensTheTranslatedAddressOfTheTrimmedPage) {
    BrowserSandbox sandbox;
    const std::string prefix = sandbox.origin() + "/website?tl=";
    struct Case {
        json args;
        std::string address;
    };
    const Case cases[] = {
        {{{"url", "  example.com  "}, {"target", nullptr}}, prefix + "en&url=https%3A%2F%2Fexample.com"},
        {{{"url", "example.com"}}, prefix + "en&url=https%3A%2F%2Fexample.com"},
        {{{"url", "http://example.com/x y"}, {"target", "fr"}}, prefix + "fr&url=http%3A%2F%2Fexample.com%2Fx%20y"},
        {{{"url", "httpbin.org"}, {"target", "zh-tw"}}, prefix + "zh-tw&url=httpbin.org"},
    };
    for (const auto& c : cases) {
        auto answer = call("open_web_cmd", c.args);
        ASSERT_TRUE(answer.ok()) << c.args.dump() << ": " << answer.error();
        EXPECT_EQ(sandbox.launcher.started().back(), (Argv{"/usr/bin/xdg-open", c.address}));
    }
}

TEST(OpenWebCmd, RefusesABlankAddressAndReportsAnOpenerThatCannotStart) {
    BrowserSandbox sandbox;
    EXPECT_EQ(error_of("open_web_cmd", {{"url", " \t "}, {"target", "en"}}), "no URL");
    // The launcher is still working at this point, so an empty record means that the blank address
    // stopped the call earlier.
    EXPECT_TRUE(sandbox.launcher.started().empty());

    sandbox.launcher.fail_with("Permission denied");
    EXPECT_EQ(error_of("open_web_cmd", {{"url", "example.com"}}), "could not open the browser: Permission denied");
}

// Another program holding the port answers what it likes; the page address is not sent to it.
TEST(OpenWebCmd, AForeignListenerOnThePortIsRefused) {
    BrowserSandbox sandbox;
    fakes::FakeModelServer foreign;
    // The health path answers 200, so the status alone does not make a listener ours; the proof in
    // the body has to be right too.
    foreign.on("/health", fakes::Reply::with(200, R"({"proof":"0000"})"));
    // From here on the command looks for the server at the foreign listener's port, which is the
    // port the error must name.
    support::ScopedEnv port("OV_TEST_TRANSLATE_PORT", std::to_string(foreign.port()));
    EXPECT_EQ(error_of("open_web_cmd", {{"url", "example.com/private"}}),
              "another program answers on 127.0.0.1:" + std::to_string(foreign.port()) + "; the page was not sent to it");
    // The opener must not start either, since the browser would then carry the page address to the
    // foreign program.
    EXPECT_TRUE(sandbox.launcher.started().empty());
}

TEST(OpenBrowseCmd, StartsChromiumWithItsOwnProfileOurExtensionAndWebSecurityOn) {
    BrowserSandbox sandbox;
    const std::string extension = (sandbox.root() / "browser/extension").string();
    const std::string profile = (sandbox.home() / ".local/share/orvane-browser").string();
    struct Case {
        json url;
        std::string address;
    };
    // Null and blank both open the start page. A bare host gets https, and an address that already
    // has http keeps it.
    const Case cases[] = {
        {nullptr, "https://www.wikipedia.org/"},
        {"  ", "https://www.wikipedia.org/"},
        {" example.org/a ", "https://example.org/a"},
        {"http://example.org", "http://example.org"},
    };
    for (const auto& c : cases) {
        auto answer = call("open_browse_cmd", {{"url", c.url}});
        ASSERT_TRUE(answer.ok()) << c.url.dump() << ": " << answer.error();
        // The whole argument list is compared, order included, so an added switch that turned web
        // security off would fail here just as a missing one would. The profile lies under the
        // sandbox's home, apart from the user's usual Chromium profile.
        EXPECT_EQ(sandbox.launcher.started().back(),
                  (Argv{"/usr/bin/chromium", "--user-data-dir=" + profile, "--load-extension=" + extension,
                        "--no-first-run", "--no-default-browser-check", c.address}));
    }
    // The browser commands bring the server up when none runs.
    EXPECT_EQ(browser::find_servers(sandbox.script()).size(), 1u);
}

TEST(OpenBrowseCmd, ReportsABrowserThatCannotStart) {
    BrowserSandbox sandbox;
    sandbox.launcher.fail_with("No such file or directory");
    // With no url key at all the command still gets as far as the launcher, so a missing address
    // is accepted like a null one.
    EXPECT_EQ(error_of("open_browse_cmd", json::object()), "could not launch Chromium: No such file or directory");
}

}  // namespace
