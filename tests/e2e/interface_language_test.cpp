// The page's interface language in the real application: the user's locale reaches the web view
// and the page, a choice made through the picker survives a restart, and Auto follows the locale.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/running_app.hpp"

namespace e2e {
namespace {

// Waits (at most five seconds) for the translator to be in force, then reports the page's state;
// `then` names the picker entry to choose afterwards ("" for none).
std::string report_and_pick(const std::string& then) {
    return R"JS(
const wait = async (ok) => {
  for (let i = 0; i < 100 && !ok(); i++) await new Promise((r) => setTimeout(r, 50));
};
await wait(() => window.OVI18N && document.documentElement.lang === window.OVI18N.get());
await new Promise((r) => setTimeout(r, 300));
const state = () => ({
  lang: OVI18N.get(),
  stored: localStorage.getItem('ov.uiLang'),
  picker: document.getElementById('ui-lang').value,
  settingsTitle: document.getElementById('settings-btn').title,
  textTab: document.querySelector('[data-tab="tab-text"]').textContent,
  placeholder: document.getElementById('input').placeholder,
});
const out = { navigatorLanguage: navigator.language, before: state() };
const pick = ')JS" + then + R"JS(';
if (pick) {
  const picker = document.getElementById('ui-lang');
  picker.value = pick;
  picker.dispatchEvent(new Event('change'));
  out.after = state();
}
return out;
)JS";
}

class InterfaceLanguageTest : public AppTest {
protected:
    nlohmann::json run(const std::string& then) {
        app.set_page_script(report_and_pick(then));
        app.start();
        auto outcome = app.page_result();
        EXPECT_TRUE(outcome.has_value() && outcome->contains("result"))
            << (outcome ? outcome->dump() : std::string("no outcome")) << "\n" << app.output();
        nlohmann::json result = outcome && outcome->contains("result") ? (*outcome)["result"] : nlohmann::json::object();
        return result;
    }
};

TEST_F(InterfaceLanguageTest, FrenchLocaleGivesAFrenchPageAndAPickedLanguageSurvivesARestart) {
    app.set_locale("fr_FR.UTF-8");

    auto first = run("");
    EXPECT_EQ(first["navigatorLanguage"], "fr-FR");
    EXPECT_EQ(first["before"]["lang"], "fr");
    EXPECT_EQ(first["before"]["stored"], "auto");
    EXPECT_EQ(first["before"]["picker"], "auto");
    EXPECT_EQ(first["before"]["settingsTitle"], "Réglages (Ctrl+,)");
    EXPECT_EQ(first["before"]["textTab"], "Texte");
    EXPECT_EQ(first["before"]["placeholder"], "Tapez ou collez du texte, ou chargez un fichier audio…");
    // The window shows the page's first paint for a moment after the page has been translated; the
    // picture is only an artifact for a person to look at, so a pause is enough here.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_FALSE(app.keep_window_picture("main-window-fr.png").empty()) << app.output();
    app.stop();

    auto second = run("de");
    EXPECT_EQ(second["before"]["lang"], "fr");
    EXPECT_EQ(second["after"]["lang"], "de");
    EXPECT_EQ(second["after"]["settingsTitle"], "Einstellungen (Ctrl+,)");
    app.stop();

    auto third = run("auto");
    EXPECT_EQ(third["before"]["lang"], "de");
    EXPECT_EQ(third["before"]["stored"], "de");
    EXPECT_EQ(third["before"]["picker"], "de");
    EXPECT_EQ(third["after"]["lang"], "fr");
    EXPECT_EQ(third["after"]["stored"], "auto");
    EXPECT_EQ(third["after"]["textTab"], "Texte");
    app.stop();
}

TEST_F(InterfaceLanguageTest, WithoutANamedLocaleThePageIsEnglish) {
    auto result = run("");
    EXPECT_EQ(result["before"]["lang"], "en");
    EXPECT_EQ(result["before"]["textTab"], "Text");
    app.stop();
}

}  // namespace
}  // namespace e2e
