// The feed as the page's check sees it: what it accepts, and the error naming what is wrong.

#include <gtest/gtest.h>

#include "../commands/command_support.hpp"
#include "update/updater_log.hpp"
#include "update_fixture.hpp"

namespace {

using namespace update_test;
using command_support::call;

// Goes through the commands the page calls, so each case covers the fetch, the reading of the feed
// and the wording of the answer together.
class Feed : public UpdateTest {
protected:
    // Signs a throwaway file, not the package the feed points to. The check still offers the
    // version, so at this stage the signature only has to be well formed.
    std::string signature() {
        write_all(dir.path() / "any", "package");
        return sign(dir.path() / "any", test_key(), "orvane 2.7.46");
    }
};

// The running version is 2.7.45. A leading v is dropped from the answer, and pre-releases sort
// before their release: 2.7.46-beta.1 is newer than 2.7.45, while 2.7.45-rc.1 is not. Being up to
// date is answered with null, not with an error.
TEST_F(Feed, ANewerVersionIsOfferedAndAnythingElseIsUpToDate) {
    const std::string sig = signature();
    const struct {
        std::string body;
        nlohmann::json answer;
    } cases[] = {
        {feed_json("2.7.46", feed.url_of("p.tar.gz"), sig), "2.7.46"},
        {feed_json("v2.8.0", feed.url_of("p.tar.gz"), sig), "2.8.0"},
        {feed_json("2.7.45", feed.url_of("p.tar.gz"), sig), nullptr},
        {feed_json("2.7.46-beta.1", feed.url_of("p.tar.gz"), sig), "2.7.46-beta.1"},
        {feed_json("2.7.45-rc.1", feed.url_of("p.tar.gz"), sig), nullptr},
        {feed_json("2.7.44", feed.url_of("p.tar.gz"), sig), nullptr},
        // Other keys are ignored, notes included.
        {R"({"version":"2.7.46","url":")" + feed.url_of("p.tar.gz") + R"(","signature":)" + nlohmann::json(sig).dump() +
             R"(,"notes":"fixes","pub_date":1,"platforms":{}})",
         "2.7.46"},
    };
    for (const auto& c : cases) {
        feed.serve_feed(c.body);
        auto answer = call("update_check_cmd");
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer.value(), c.answer) << c.body;
    }
}

// Each row spoils one thing in an otherwise valid feed, so the error can only come from that. The
// oversized row carries 1 MiB of text in one value, and the key and braces around it take the body
// past the limit.
TEST_F(Feed, AFeedThatDoesNotReadIsACheckErrorNamingWhatIsWrong) {
    const std::string sig = signature();
    const std::string url = feed.url_of("p.tar.gz");
    auto without = [&](const char* key) {
        nlohmann::json f = {{"version", "2.7.46"}, {"url", url}, {"signature", sig}};
        f.erase(key);
        return f.dump();
    };
    // Replaces a required key or adds an optional one: notes and size may be absent, but are
    // checked when present.
    auto with = [&](const char* key, nlohmann::json value) {
        nlohmann::json f = {{"version", "2.7.46"}, {"url", url}, {"signature", sig}};
        f[key] = std::move(value);
        return f.dump();
    };
    const struct {
        std::string body;
        int status;
        std::string error;
    } cases[] = {
        {without("version"), 200, "feed has no \"version\""},
        {without("url"), 200, "feed has no \"url\""},
        {without("signature"), 200, "feed has no \"signature\""},
        {with("version", 2746), 200, "feed \"version\" is not text"},
        {with("notes", nlohmann::json::array()), 200, "feed \"notes\" is not text"},
        {with("size", "4096"), 200, "feed \"size\" is not a number of bytes"},
        {with("size", -1), 200, "feed \"size\" is not a number of bytes"},
        {with("size", 1.5), 200, "feed \"size\" is not a number of bytes"},
        {with("version", "2.7"), 200, "feed version \"2.7\" is not a semantic version"},
        {with("url", "ftp://host/p.tar.gz"), 200, "feed url \"ftp://host/p.tar.gz\" is not an http or https address"},
        {with("url", "/p.tar.gz"), 200, "feed url \"/p.tar.gz\": "},
        {with("signature", "untrusted comment: x\n"), 200, "feed signature: missing lines"},
        {"[1, 2]", 200, "feed is not a JSON object"},
        {"{\"version\": ", 200, "feed is not a JSON object"},
        {"{\"notes\": \"" + std::string(1 << 20, 'n') + "\"}", 200, "feed is larger than 1 MiB"},
        {"not here", 404, "feed answered 404 Not Found"},
    };
    for (const auto& c : cases) {
        feed.on("/latest.json", fakes::Reply::with(c.status, c.body));
        auto answer = call("update_check_cmd");
        // Only the start of the body is printed, which keeps the oversized one out of the failure
        // message.
        ASSERT_FALSE(answer.ok()) << c.body.substr(0, 80);
        // Compares the beginning only, because some errors go on with the URL parser's own words.
        EXPECT_TRUE(answer.error().starts_with("check error: " + c.error)) << answer.error();
        // The last log line must carry the same text the page was given.
        EXPECT_TRUE(update::UPD_LAST.get().ends_with(" - [ui] 2.7.45: " + answer.error())) << update::UPD_LAST.get();
    }
}

// The variable is read when a command runs: configure is called once, and the later changes to the
// variable take effect without another call.
TEST_F(Feed, OvUpdateFeedReplacesTheBuiltInAddress) {
    support::TempDir elsewhere;
    const std::string sig = signature();
    feed.serve_feed(feed_json("2.7.46", feed.url_of("p.tar.gz"), sig));
    // The built-in address leads nowhere: only the override can find the feed.
    auto settings = update::configured_settings();
    settings.endpoint = "http://127.0.0.1:1/latest.json";
    update::configure(settings, update::build_feed_updater);

    // Declared before the loop so that the same guard can change the value there and restore the
    // variable when the test ends.
    support::ScopedEnv env("OV_UPDATE_FEED", feed.feed_url());
    auto answer = call("update_check_cmd");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), "2.7.46");

    const struct {
        std::optional<std::string> value;
        std::string error;  // the bare text update_install_cmd answers
    } cases[] = {
        {"not a url", "bad OV_UPDATE_FEED not a url: "},
        {"latest.json", "bad OV_UPDATE_FEED latest.json: "},
        {"ftp://127.0.0.1/latest.json", "the update feed must be an http or https address, not ftp"},
        // Not UTF-8: treated as unset, so the built-in address is asked (and refuses).
        {std::string("http://\xff\xfe/"), "feed request failed: "},
    };
    for (const auto& c : cases) {
        env.set(c.value);
        auto check = call("update_check_cmd");
        ASSERT_FALSE(check.ok()) << *c.value;
        // The prefix tells how far the check got. A bad address fails while the updater is being
        // built, and the last row gets as far as sending a request.
        const std::string expected_check =
            (c.error.starts_with("feed request") ? "check error: " : "updater build error: ") + c.error;
        EXPECT_TRUE(check.error().starts_with(expected_check)) << check.error();
        EXPECT_TRUE(update::UPD_LAST.get().ends_with("[ui] 2.7.45: " + check.error())) << update::UPD_LAST.get();

        // Taken before the install so that its silence can be shown by comparison.
        const std::string before = update::UPD_LAST.get();
        auto install = call("update_install_cmd");
        ASSERT_FALSE(install.ok());
        // The install command answers the bare error, without the prefix the check command puts in
        // front.
        EXPECT_TRUE(install.error().starts_with(c.error)) << install.error();
        // A build error is answered without a log line; a failed check is logged.
        if (c.error.starts_with("feed request")) {
            // The prefix left out of the answer is still written to the log, after the [install]
            // tag.
            EXPECT_TRUE(update::UPD_LAST.get().ends_with("[install] check error: " + install.error()));
        } else {
            EXPECT_EQ(update::UPD_LAST.get(), before);
        }
    }
}

}  // namespace
