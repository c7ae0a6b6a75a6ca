// The Text tab of the real application: text typed into the input box travels through the page
// bridge and the translate command to the local model server or the on-device helper, and its
// translation is shown.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e/model_server_config.hpp"
#include "e2e/running_app.hpp"
#include "fakes/fake_model_server.hpp"
#include "support/scoped_env.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Types one character at a time (an input event each, 30 ms apart), then waits for the
// translation and for the header to report the server.
const std::string type_and_wait = std::string(kPageHelpers) + R"JS(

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

class TextTabTest : public AppTest {
protected:
    fakes::FakeModelServer server;
};

TEST_F(TextTabTest, TypedTextIsTranslatedByTheLocalServerAndShown) {
    server.on("/v1/models", fakes::Reply::models({"hy-mt1.5-7b", "bge-m3"}));
    server.on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"fr","text":"Hello world"})"));
    write_model_server_config(dir.path() / "home", server.base_url());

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

// Waits for the engine status and the on-device helper's languages to reach the header, picks
// French (which no installed Apertium mode reaches from English directly), types an English
// sentence, and waits for its translation or an error. Then asks the translate command directly
// which route answers the same request. Last, a single word into Spanish.
const std::string on_device_to_french = std::string(kPageHelpers) + R"JS(
const offers = (code) => Array.from($('target').options).some((o) => o.value === code);

const filtered = await until(() => $('engine-sel').value === 'ane' && offers('fr') && !offers('ko'), 30000);
$('target').value = 'fr';
$('target').dispatchEvent(new Event('change'));

const sentence = 'The cat is sleeping';
const input = $('input');
input.focus();
for (const ch of sentence) {
  input.value += ch;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  await sleep(30);
}
await until(() => $('output').value !== '' || !$('banner').hidden, 45000);
const french = {
  output: $('output').value,
  detected: $('detected').textContent,
  badgeHidden: $('engine-badge').hidden,
  bannerHidden: $('banner').hidden,
  bannerText: $('banner').textContent,
};

let route;
try {
  route = (await window.__ORVANE__.invoke('translate_cmd', { text: sentence, target: 'fr', model: null })).engine;
} catch (e) {
  route = 'failed: ' + e;
}

$('target').value = 'es';
$('target').dispatchEvent(new Event('change'));
input.value = 'Hello';
input.dispatchEvent(new Event('input', { bubbles: true }));
await until(() => $('output').value === 'Hola' || !$('banner').hidden, 45000);
return {
  filtered,
  engine: $('engine-sel').value,
  french,
  route,
  word: { output: $('output').value, bannerHidden: $('banner').hidden, bannerText: $('banner').textContent },
  violations,
};
)JS";

// The default configuration: no config.toml, so the on-device route is on, and nothing serves
// models. The helper ov-ane lies beside the application in bin/.
class OnDeviceTextTabTest : public AppTest {};

TEST_F(OnDeviceTextTabTest, EnglishTypedWithTargetFrenchAndAWordIntoSpanishAreTranslatedOnDevice) {
    ASSERT_TRUE(fs::exists(fs::path(ORVANE_BIN_DIR) / "ov-ane"));

    app.set_page_script(on_device_to_french);
    app.start();
    auto outcome = app.page_result(120s);
    ASSERT_TRUE(outcome.has_value()) << app.output();
    ASSERT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    const auto& r = (*outcome)["result"];

    EXPECT_EQ(r["filtered"], true) << r.dump();
    EXPECT_EQ(r["engine"], "ane");
    const auto& french = r["french"];
    EXPECT_EQ(french["bannerHidden"], true) << french["bannerText"];
    const std::string output = french["output"].get<std::string>();
    EXPECT_NE(output.find("chat"), std::string::npos) << output;
    EXPECT_NE(output.find("dormir"), std::string::npos) << output;
    EXPECT_EQ(french["detected"], "🇬🇧 EN");
    // An on-device translation carries no off-device badge.
    EXPECT_EQ(french["badgeHidden"], true);
    EXPECT_EQ(r["route"], "ane");
    EXPECT_EQ(r["word"]["output"], "Hola") << r["word"].dump();
    EXPECT_EQ(r["word"]["bannerHidden"], true) << r["word"].dump();
    EXPECT_EQ(r["violations"], nlohmann::json::array());
}

// Translates on-device into Spanish, switches to Nimbo (no server answers), which keeps Spanish and
// so translates nothing, types a new text that Nimbo fails to translate, switches back to the
// on-device engine without typing, and last types once more.
const std::string engine_switch_round_trip = std::string(kPageHelpers) + R"JS(
const offers = (code) => Array.from($('target').options).some((o) => o.value === code);
await until(() => $('engine-sel').value === 'ane' && offers('es'), 30000);
$('target').value = 'es';
$('target').dispatchEvent(new Event('change'));
const input = $('input');
const type = (text) => { input.value = text; input.dispatchEvent(new Event('input', { bubbles: true })); };
const pickEngine = (value) => { $('engine-sel').value = value; $('engine-sel').dispatchEvent(new Event('change')); };
const shown = () => ({
  output: $('output').value, detected: $('detected').textContent, speak: !$('speak-btn').disabled,
  bannerHidden: $('banner').hidden, target: $('target').value,
});
type('Hello');
await until(() => $('output').value !== '', 45000);
const first = shown();
pickEngine('nimbo');
await sleep(3000);
const switched = shown();
type('Good morning');
await until(() => !$('banner').hidden, 90000);
const failed = shown();
pickEngine('ane');
await sleep(5000);
const back = shown();
type('Good morning');
await until(() => $('output').value !== first.output, 45000);
return { first, switched, failed, back, typed: shown(), violations };
)JS";

TEST_F(OnDeviceTextTabTest, AFailedTranslationKeepsTheLastOneAndAnEngineSwitchTranslatesNothingByItself) {
    app.set_page_script(engine_switch_round_trip);
    app.start();
    auto outcome = app.page_result(240s);
    ASSERT_TRUE(outcome.has_value()) << app.output();
    ASSERT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    const auto& r = (*outcome)["result"];

    const nlohmann::json hola = {{"output", "Hola"}, {"detected", "🇬🇧 EN"}, {"speak", true},
                                 {"bannerHidden", true}, {"target", "es"}};
    EXPECT_EQ(r["first"], hola);
    // Nimbo offers Spanish too: the target stays and nothing is translated again.
    EXPECT_EQ(r["switched"], hola);
    nlohmann::json kept = hola;
    kept["speak"] = false;
    kept["bannerHidden"] = false;
    EXPECT_EQ(r["failed"], kept);
    EXPECT_EQ(r["back"], kept);
    const std::string typed = r["typed"]["output"].get<std::string>();
    EXPECT_NE(typed.find("Buenos"), std::string::npos) << r["typed"].dump();
    EXPECT_EQ(r["typed"]["speak"], true);
    EXPECT_EQ(r["violations"], nlohmann::json::array());
}

}  // namespace
}  // namespace e2e
