// "Read": a page served on loopback, translated by the real server through the real `ov` and
// a fake model server, reached at the address the command opened.

#include <httplib.h>

#include <gtest/gtest.h>

#include "app/browser/browser_sandbox.hpp"
#include "app/commands/command_support.hpp"
#include "fakes/fake_model_server.hpp"

namespace {

using browser_test::BrowserSandbox;

// One paragraph to translate, a relative link to rewrite, and a script that would replace the
// body's text if it were kept and run.
const char* kPage =
    "<!DOCTYPE html><html><head><title>Greeting</title></head>"
    "<body><p>Hello world</p><a href=\"/next\">Next page</a>"
    "<script>document.body.textContent = 'replaced';</script></body></html>";

TEST(PageTranslation, OpensAnAddressWhoseAnswerHoldsTheTranslatedPage) {
    BrowserSandbox sandbox;
    // The sandbox clears this switch; the page here lives on loopback, so it is set after the
    // sandbox is built.
    support::ScopedEnv loopback("OV_TEST_FETCH_LOOPBACK", "1");
    fakes::FakeModelServer model;
    // The same answer whatever is asked, so the translated text is known beforehand.
    model.on("/v1/chat/completions", fakes::Reply::chat("Bonjour tout le monde"));
    command_support::write_config(sandbox.home(), model.base_url());
    // Serves as a plain web site here, holding the page.
    fakes::FakeModelServer site;
    site.on("/article", fakes::Reply::with(200, kPage, "text/html; charset=utf-8"));

    auto answer = command_support::call("open_web_cmd", {{"url", site.origin() + "/article"}, {"target", "fr"}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    auto started = sandbox.launcher.started();
    ASSERT_EQ(started.size(), 1u);
    // Program and address: the launcher recorded the command instead of running it.
    ASSERT_EQ(started[0].size(), 2u);
    const std::string& address = started[0][1];
    ASSERT_TRUE(address.starts_with(sandbox.origin() + "/website?tl=fr&url=")) << address;

    httplib::Client client("127.0.0.1", sandbox.port());
    client.set_read_timeout(60, 0);
    // The client already has host and port, so only the path and query are passed.
    auto reply = client.Get(address.substr(sandbox.origin().size()));
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200) << reply->body;
    EXPECT_NE(reply->body.find("<p>Bonjour tout le monde</p>"), std::string::npos) << reply->body;
    EXPECT_EQ(reply->body.find("Hello world"), std::string::npos) << reply->body;
    // Links lead through the server again; the page's scripts are gone.
    const std::string next = sandbox.origin() + "/website?tl=fr&amp;url=http%3A%2F%2F127.0.0.1%3A" +
                             std::to_string(site.port()) + "%2Fnext";
    // The relative `/next` has been resolved against the site's origin and encoded, and the
    // ampersand between the parameters is escaped for the HTML attribute.
    EXPECT_NE(reply->body.find("href=\"" + next + "\""), std::string::npos) << reply->body;
    EXPECT_EQ(reply->body.find("<script"), std::string::npos) << reply->body;

    // The fixed reply alone would not show that the page's text was sent, so the recorded requests
    // are searched for it.
    bool asked = false;
    for (const auto& request : model.requests()) {
        asked = asked || request.body.find("Hello world") != std::string::npos;
    }
    EXPECT_TRUE(asked) << "the model never saw the page's text";
}

}  // namespace
