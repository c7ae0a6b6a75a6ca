// The settings panel of the real application: the model check and the dictation status run the
// resource root's scripts through the bridge and the dispatcher, and Save & test stores the
// model server's address and finds the server. Keeps a picture of the open panel.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e/running_app.hpp"
#include "fakes/fake_model_server.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Both scripts append their arguments to calls.log beside them and print fixed answers.
const char* const models_script = R"PY(#!/usr/bin/python3
import json, os, sys
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "calls.log"), "a") as log:
    log.write("install_models.py " + " ".join(sys.argv[1:]) + "\n")
if sys.argv[1:] == ["--check"]:
    print(json.dumps({"models": [
        {"name": "espeak-ng", "what": "Voices for reading translations aloud", "installed": True},
        {"name": "tesseract-ocr-kor", "what": "Text recognition: Korean", "installed": False},
    ]}))
)PY";

const char* const asr_script = R"PY(#!/usr/bin/python3
import json, os, sys
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "calls.log"), "a") as log:
    log.write("asr_models.py " + " ".join(sys.argv[1:]) + "\n")
if sys.argv[1:] == ["--status"]:
    print(json.dumps({"apple": {"en": {"state": "installed"}, "fr": {"state": "downloading", "pct": 40}},
                      "whisper": {"state": "whisper"}}))
)PY";

std::string save_and_test(const std::string& base_url) {
    return std::string(kPageHelpers) + R"JS(
const { webViewLanguage } = await import('/settings.js');
const rows = (id) => Array.from($(id).querySelectorAll('.model-row'),
  (r) => Array.from(r.children, (c) => c.textContent).join('|') + (r.classList.contains('ok') ? ' +ok' : ''));

await until(() => $('models-list').children.length > 0, 30000);
await until(() => $('asr-list').textContent !== '', 30000);
$('settings-btn').click();
$('nimbo-url').value = ')JS" + base_url + R"JS(';
$('nimbo-key').value = 'k-e2e';
$('nimbo-save').click();
await until(() => !$('nimbo-save').disabled, 30000);
await until(() => $('server-status').textContent === '● Nimbo online', 5000);
return {
  models: rows('models-list'),
  modelsText: $('models-list').textContent,
  install: $('models-install').textContent,
  asr: rows('asr-list'),
  asrText: $('asr-list').textContent,
  names: (() => {
    const n = new Intl.DisplayNames([webViewLanguage()], { type: 'language' });
    return { en: n.of('en'), fr: n.of('fr') };
  })(),
  folder: $('tts-dir').textContent,
  message: $('nimbo-msg').textContent,
  messageOk: $('nimbo-msg').classList.contains('ok'),
  status: $('server-status').textContent,
  panelOpen: !$('settings-panel').hidden,
  cardHidden: $('lp-first').hidden,
};
)JS";
}

class SettingsPanelTest : public AppTest {
protected:
    fakes::FakeModelServer server;
};

TEST_F(SettingsPanelTest, ScriptsFillTheListsAndSaveAndTestFindsTheServer) {
    server.on("/v1/models", fakes::Reply::models({"hy-mt1.5-7b"}));
    fs::path scripts = app.replace_scripts({{"install_models.py", models_script}, {"asr_models.py", asr_script}});
    // A stored language choice keeps the first-run card away; the speech folder is shown as stored.
    fs::path config_dir = dir.path() / "home" / ".config" / "orvane";
    fs::create_directories(config_dir);
    const std::string folder = (dir.path() / "home" / "Spoken").string();
    std::ofstream(config_dir / "settings.json")
        << nlohmann::json{{"tts_output_dir", folder}, {"tts_engine", "apple"}, {"langpacks", {"en"}}}.dump();

    app.set_page_script(save_and_test(server.base_url()));
    app.start();
    auto outcome = app.page_result();
    ASSERT_TRUE(outcome.has_value()) << app.output();
    ASSERT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    const auto& r = (*outcome)["result"];

    EXPECT_EQ(r["models"], nlohmann::json::array({"✓|espeak-ng|Voices for reading translations aloud +ok",
                                                  "○|tesseract-ocr-kor|Text recognition: Korean"}))
        << r["modelsText"];
    EXPECT_EQ(r["install"], "Download & install 1 missing model");
    EXPECT_EQ(r["folder"], folder);
    EXPECT_EQ(r["message"], "✓ connected");
    EXPECT_EQ(r["messageOk"], true);
    EXPECT_EQ(r["status"], "● Nimbo online");
    EXPECT_EQ(r["cardHidden"], true);

    std::string config = read_text(config_dir / "config.toml");
    EXPECT_NE(config.find("base_url = \"" + server.base_url() + "\""), std::string::npos) << config;
    EXPECT_NE(read_text(scripts / "calls.log").find("install_models.py --check\n"), std::string::npos)
        << read_text(scripts / "calls.log");

    // The picture of the window with the open panel, kept in the build folder.
    ASSERT_EQ(r["panelOpen"], true);
    // The web view reaches the X window a moment after the page has changed; the picture is
    // only an artifact, so a pause is enough here.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    fs::path picture = app.keep_window_picture("settings-panel.png");
    ASSERT_FALSE(picture.empty()) << app.output();
    EXPECT_EQ(read_text(picture).substr(0, 8), "\x89PNG\r\n\x1a\n");

    // The dictation status needs the speech command, which builds without it lack.
    if (r["asrText"] == "Command asr_models_cmd not found") {
        GTEST_SKIP() << "this build has no dictation status command";
    }
    // Language names follow the web view's language.
    const auto en = r["names"]["en"].get<std::string>();
    const auto fr = r["names"]["fr"].get<std::string>();
    EXPECT_EQ(r["asr"], nlohmann::json::array({"✓|" + en + "|installed +ok", "○|" + fr + "|downloading 40%",
                                               "○|Whisper — all other languages|via Whisper"}))
        << r["asrText"];
    EXPECT_NE(read_text(scripts / "calls.log").find("asr_models.py --status\n"), std::string::npos);
}

// The first-run card as the on-device helper fills it, then, in French, the panel's language list,
// the model check's descriptions and the dictation reason, beside the texts the native side gave.
const std::string languages_and_descriptions = std::string(kPageHelpers) + R"JS(
const rows = (id) => Array.from($(id).querySelectorAll('.lp-row'), (r) => ({
  code: r.querySelector('input').value, ready: r.querySelector('.lp-ready') !== null,
}));
await until(() => !$('lp-first').hidden, 30000);
const card = rows('lp-first-list');
const packs = await window.__ORVANE__.invoke('langpacks_cmd', {});
$('lp-first-later').click();
// The panel's list was filled at start, before its button is ever clicked.
const filledAtStart = Boolean(await until(() => $('lp-list').querySelector('.lp-row') !== null, 10000));
OVI18N.set('fr');
$('settings-btn').click();
await until(() => $('lp-list').children.length > 0 && $('models-list').children.length > 0
  && $('asr-list').querySelector('.asr-reason') !== null, 30000);
await sleep(300);
const check = await window.__ORVANE__.invoke('check_models_cmd', {});
const status = await window.__ORVANE__.invoke('asr_models_cmd', {});
const shownWhats = Array.from($('models-list').querySelectorAll('.model-what'), (el) => el.textContent);
return {
  card,
  panel: rows('lp-list'),
  filledAtStart,
  replied: packs.langs.map((l) => ({ code: l.code, ready: l.ready })),
  whats: check.models.map((m, i) => ({ english: m.what, shown: shownWhats[i], entry: OVI18N.t(m.what) })),
  reason: { english: status.whisper.reason, shown: $('asr-list').querySelector('.asr-reason').textContent,
    entry: OVI18N.t(status.whisper.reason) },
  violations,
};
)JS";

// The machine's own helper (beside the application) and scripts: both lists show the languages
// of the installed Apertium pairs, each with its ✓ exactly where the language-pack reply marks it
// ready, which is on the chosen languages only; the model check and the dictation status read in French.
TEST_F(SettingsPanelTest, TheReadyMarksFollowTheReplyAndTheScriptsTextsReadInFrench) {
    app.set_page_script(languages_and_descriptions);
    app.start();
    auto outcome = app.page_result(90s);
    ASSERT_TRUE(outcome.has_value()) << app.output();
    ASSERT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    const auto& r = (*outcome)["result"];

    auto by_code = [](const nlohmann::json& rows) {
        std::map<std::string, bool> ready;
        for (const auto& row : rows) ready[row["code"].get<std::string>()] = row["ready"].get<bool>();
        return ready;
    };
    EXPECT_EQ(r["filledAtStart"], true);
    const auto replied = by_code(r["replied"]);
    // Nothing is stored, so English and French are the chosen languages and an installed route
    // joins them; the languages nobody ticked are never ready, however they are reached.
    for (const char* code : {"en", "fr"}) EXPECT_EQ(replied.count(code) ? replied.at(code) : false, true) << code;
    for (const char* code : {"ca", "es", "pt"}) {
        ASSERT_TRUE(replied.count(code)) << "the reply lacks " << code;
        EXPECT_FALSE(replied.at(code)) << code;
    }
    for (const char* list : {"card", "panel"}) {
        EXPECT_EQ(by_code(r[list]), replied) << list << ": " << r[list].dump() << "\nreply: " << r["replied"].dump();
    }
    ASSERT_FALSE(r["whats"].empty());
    for (const auto& what : r["whats"]) {
        EXPECT_EQ(what["shown"], what["entry"]) << what.dump();
        EXPECT_NE(what["shown"], what["english"]) << what.dump();
    }
    EXPECT_EQ(r["reason"]["shown"], r["reason"]["entry"]) << r["reason"].dump();
    EXPECT_NE(r["reason"]["shown"], r["reason"]["english"]) << r["reason"].dump();
    EXPECT_EQ(r["violations"], nlohmann::json::array());
}

}  // namespace
}  // namespace e2e
