// The Text tab of the real application: text typed into the input box travels through the page
// bridge and the translate command to the local model server, and its translation is shown.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "e2e/running_app.hpp"
#include "fakes/fake_model_server.hpp"
#include "support/scoped_env.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Types one character at a time (an input event each, 30 ms apart), then waits for the
// translation and for the header to report the server.
const char* const type_and_wait = R"JS(
const $ = (id) => document.getElementById(id);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
const until = async (fn, ms) => {
  const end = Date.now() + ms;
  while (!fn() && Date.now() < end) await sleep(50);
};

const input = $('input');
input.focus();
for (const ch of 'Bonjour le monde') {
  input.value += ch;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  await sleep(30);
}
await until(() => $('output').value !== '', 20000);
await until(() => $('server-status').textContent === '● Nimbo online', 12000);
return {
  output: $('output').value,
  detected: $('detected').textContent,
  target: $('target').value,
  bannerHidden: $('banner').hidden,
  bannerText: $('banner').textContent,
  status: $('server-status').textContent,
  swapEnabled: !$('swap-btn').disabled,
  violations,
};
)JS";

class TextTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_display()) GTEST_SKIP() << "needs a display (run through tools/in-test-session)";
    }
    support::TempDir dir;
    RunningApp app{dir.path() / "home", dir.path() / "work"};
    fakes::FakeModelServer server;
};

TEST_F(TextTabTest, TypedTextIsTranslatedByTheLocalServerAndShown) {
    server.on("/v1/models", fakes::Reply::models({"hy-mt1.5-7b", "bge-m3"}));
    server.on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"fr","text":"Hello world"})"));
    fs::path config = dir.path() / "home" / ".config" / "orvane" / "config.toml";
    fs::create_directories(config.parent_path());
    std::ofstream(config) << "base_url = \"" << server.base_url() << "\"\napi_key = \"k\"\n"
                          << "model = \"hy-mt1.5-7b\"\n\n[targets]\nko = \"Korean\"\n\n[ane]\nenabled = false\n";

    app.set_page_script(type_and_wait);
    app.start();
    auto outcome = app.page_result();
    ASSERT_TRUE(outcome.has_value()) << app.output();
    ASSERT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    const auto& r = (*outcome)["result"];

    EXPECT_EQ(r["output"], "Hello world");
    EXPECT_EQ(r["detected"], "🇫🇷 FR");
    EXPECT_EQ(r["bannerHidden"], true) << r["bannerText"];
    EXPECT_EQ(r["status"], "● Nimbo online");
    EXPECT_EQ(r["swapEnabled"], true);
    EXPECT_EQ(r["violations"], nlohmann::json::array());

    // The typing produced exactly one translation request, for the whole text and the
    // page's target language.
    std::vector<nlohmann::json> chats;
    for (const auto& request : server.requests()) {
        if (request.path == "/v1/chat/completions") chats.push_back(nlohmann::json::parse(request.body));
    }
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0]["model"], "hy-mt1.5-7b");
    auto prompt = chats[0]["messages"][0]["content"].get<std::string>();
    EXPECT_NE(prompt.find("Text to translate:\nBonjour le monde"), std::string::npos) << prompt;
    EXPECT_EQ(r["target"], "ko");
    EXPECT_NE(prompt.find("Korean"), std::string::npos) << prompt;
}

}  // namespace
}  // namespace e2e
