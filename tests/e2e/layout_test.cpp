// The page as the real window shows it, with an online endpoint's badge and the offline status in
// the header: under the night theme every drop-down's box is dark (its pixels read back from the
// screen), at 900 x 500 no label is cut off in any of the eight interface languages (the header's
// left part, which gives way by design, aside), at the window's smallest size, which the window
// states to the desktop, nothing overlaps or leaves the window, and at both sizes the header's
// pickers keep their widths and places whichever engine filters the target list.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/desktop_client.hpp"
#include "e2e/running_app.hpp"
#include "fakes/fake_model_server.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Orvane v2.7.45";

// Shows every view in every language at the size the window is to have, under the night theme,
// and answers the problems found, the window's inner size and where the drop-downs can be read.
std::string measuring_script(int width, int height, bool cut, bool panel_open_at_end) {
    return read_text(std::filesystem::path(ORVANE_SOURCE_DIR) / "tests/support/layout_problems.js") +
           kPageHelpers + R"JS(
const WIDTH = )JS" + std::to_string(width) + R"JS(, HEIGHT = )JS" + std::to_string(height) + R"JS(;
const CUT = )JS" + (cut ? "true" : "false") + R"JS(, PANEL = )JS" + (panel_open_at_end ? "true" : "false") + R"JS(;
await until(() => window.OVI18N && document.documentElement.lang === OVI18N.get(), 10000);
await until(() => window.innerWidth === WIDTH && window.innerHeight === HEIGHT, 30000);
// The settings record read at start-up sets the theme: the night theme is picked after it.
await until(() => $('mother-sel').options.length > 0, 10000);
const pick = (id, value) => { $(id).value = value; $(id).dispatchEvent(new Event('change')); };
const tab = (name) => document.querySelector(`.tab-btn[data-tab="${name}"]`).click();
const panel = (open) => { if ($('settings-panel').hidden === open) $('settings-btn').click(); };
pick('theme-sel', 'dark');
// A translation made by the online endpoint puts its badge in the header beside the status line,
// which says that the model server is offline.
$('input').value = 'Hello';
$('input').dispatchEvent(new Event('input', { bubbles: true }));
const badge = await until(() => !$('engine-badge').hidden, 30000) && $('engine-badge').textContent;
const status = $('server-status').textContent;
// The first-run language card, where the on-device helper offers languages, is looked at once and
// then put off, as a user would.
const problems = [];
if (await until(() => !$('lp-first').hidden, 5000)) {
  for (const lang of ['en', 'fr', 'es', 'de', 'zh-Hans', 'zh-Hant', 'ja', 'ko']) {
    OVI18N.set(lang);
    await sleep(150);
    problems.push(...layoutProblems({ cut: CUT }).map((p) => `${lang}, first-run card: ${p}`));
  }
  $('lp-first-later').click();
}
const views = [
  ['Text tab, Advanced voice', () => { panel(false); tab('tab-text'); pick('tts-engine', 'qwen'); }],
  ['Text tab, System voice', () => pick('tts-engine', 'apple')],
  ['settings panel', () => panel(true)],
  ['Document tab', () => { panel(false); tab('tab-document'); }],
  ['Picture tab', () => tab('tab-picture')],
  ['Serve API tab', () => { tab('tab-api'); document.querySelector('.ai-tile[data-ai="deepl"]').click(); }],
  ['Voxen tab', () => {
    tab('tab-voxen');
    for (const t of document.querySelectorAll('.vox-title[aria-expanded="false"]')) t.click();
  }],
  ['About tab', () => tab('tab-about')],
];
for (const lang of ['en', 'fr', 'es', 'de', 'zh-Hans', 'zh-Hant', 'ja', 'ko']) {
  OVI18N.set(lang);
  for (const [view, open] of views) {
    open();
    await sleep(150);
    problems.push(...layoutProblems({ cut: CUT }).map((p) => `${lang}, ${view}: ${p}`));
  }
}
// The header's pickers, with the on-device engine's short target list and Nimbo's long one.
panel(false);
tab('tab-text');
const box = (id) => { const r = $(id).getBoundingClientRect(); return [Math.round(r.left), Math.round(r.width)]; };
const header = () => ({
  pickers: ['engine-sel', 'server-status', 'model', 'target', 'theme-btn', 'settings-btn'].map(box),
  leftClear: $('header-left').getBoundingClientRect().right <= $('header-right').getBoundingClientRect().left,
});
const engines = [];
for (const lang of ['en', 'de']) {
  OVI18N.set(lang);
  for (const engine of ['nimbo', 'ane', 'nimbo']) {
    pick('engine-sel', engine);
    await sleep(1500);
    engines.push({ lang, engine, targets: $('target').options.length, ...header() });
  }
}
// The online endpoint translates again, so that the picture shows the header at its fullest.
$('input').dispatchEvent(new Event('input', { bubbles: true }));
await until(() => !$('engine-badge').hidden, 30000);
OVI18N.set('en');
pick('tts-engine', 'qwen');
panel(PANEL);
await sleep(500);
return { problems, inner: [window.innerWidth, window.innerHeight], dark: document.body.classList.contains('dark'),
  samples: selectSamples(), badge, status, engines, violations };
)JS";
}

class LayoutTest : public AppTest {
protected:
    // The model server is offline (nothing listens on its port) and an online endpoint answers.
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        online.on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"en","text":"Hola"})"));
        const fs::path config = dir.path() / "home" / ".config" / "orvane" / "config.toml";
        fs::create_directories(config.parent_path());
        std::ofstream(config) << "base_url = \"http://127.0.0.1:9/v1\"\napi_key = \"k\"\nmodel = \"hy-mt1.5-7b\"\n\n"
                              << "[targets]\nes = \"Spanish\"\n\n[ane]\nenabled = false\n\n[online]\nenabled = true\n\n"
                              << "[[online.endpoints]]\nlabel = \"Dovrel VPN\"\nbase_url = \"" << online.base_url()
                              << "\"\napi_key = \"k\"\nmodel = \"hy-mt1.5-7b\"\n";
    }

    // Both layouts are measured with the header at its fullest.
    void expect_full_header(const nlohmann::json& measured) {
        EXPECT_EQ(measured["badge"], "☁ Dovrel VPN");
        EXPECT_EQ(measured["status"], "● Nimbo offline");
    }

    // The engine select is 190 px and the target select 192 px wide, and within each language
    // (English, then German) no picker moves when the engine changes and the target list is
    // refiltered; the header's left part stays clear of them.
    void expect_steady_pickers(const nlohmann::json& measured) {
        const auto& engines = measured["engines"];
        ASSERT_EQ(engines.size(), 6u) << measured.dump();
        for (std::size_t i = 0; i < engines.size(); ++i) {
            const auto& e = engines[i];
            const auto& first = engines[i - i % 3];
            EXPECT_EQ(e["pickers"], first["pickers"]) << e.dump() << "\nbefore the switch: " << first.dump();
            EXPECT_EQ(e["leftClear"], true) << e.dump();
            EXPECT_EQ(e["targets"], e["engine"] == "ane" ? engines[1]["targets"] : engines[0]["targets"]) << e.dump();
            EXPECT_EQ(e["pickers"][0][1], 190) << e.dump();
            EXPECT_EQ(e["pickers"][3][1], 192) << e.dump();
        }
        EXPECT_LT(engines[1]["targets"].get<int>(), engines[0]["targets"].get<int>()) << "the on-device list is shorter";
    }

    fakes::FakeModelServer online;

    // The window's position on the screen, from the frame log.
    std::pair<int, int> window_origin() {
        const std::size_t before = app.frame_lines(0, 0ms).size();
        app.command("frame");
        auto lines = app.frame_lines(before + 1);
        int x = 0, y = 0;
        if (lines.size() > before) std::sscanf(lines.back().c_str(), "%d %d", &x, &y);
        return {x, y};
    }

    // Every drop-down the script could see has a dark box on the screen.
    void expect_dark_selects(const nlohmann::json& result, std::size_t at_least) {
        auto [x, y] = window_origin();
        ASSERT_GE(result["samples"].size(), at_least) << result.dump();
        for (const auto& sample : result["samples"]) {
            auto colour = screen_pixel(x + sample["x"].get<int>(), y + sample["y"].get<int>());
            ASSERT_TRUE(colour.has_value());
            int light = ((*colour)[0] * 299 + (*colour)[1] * 587 + (*colour)[2] * 114) / 1000;
            EXPECT_LT(light, 90) << sample.dump() << " shows " << (*colour)[0] << "," << (*colour)[1] << ","
                                 << (*colour)[2];
        }
    }

    nlohmann::json result() {
        auto outcome = app.page_result(120s);
        EXPECT_TRUE(outcome.has_value() && outcome->contains("result"))
            << (outcome ? outcome->dump() : std::string("no outcome")) << "\n" << app.output();
        return outcome && outcome->contains("result") ? (*outcome)["result"] : nlohmann::json::object();
    }
};

TEST_F(LayoutTest, AtTheUsualSizeNoLabelIsCutAndEveryDropDownIsDarkByNight) {
    app.set_page_script(measuring_script(900, 500, /*cut=*/true, /*panel_open_at_end=*/true));
    app.use_page_voxen_port();
    app.start();
    auto measured = result();
    EXPECT_EQ(measured["inner"], nlohmann::json::array({900, 500}));
    EXPECT_EQ(measured["dark"], true);
    expect_full_header(measured);
    expect_steady_pickers(measured);
    EXPECT_EQ(measured["problems"], nlohmann::json::array()) << measured["problems"].dump(1);
    EXPECT_EQ(measured["violations"], nlohmann::json::array());
    // The header's three pickers and the panel's three.
    expect_dark_selects(measured, 6);
    EXPECT_FALSE(app.keep_window_picture("night-900x500.png").empty()) << app.output();

    auto hint = min_size_hint(kTitle);
    ASSERT_TRUE(hint.has_value());
    EXPECT_EQ(*hint, std::pair(700, 450));
    app.stop();
}

TEST_F(LayoutTest, AtTheSmallestSizeNothingOverlaps) {
    app.set_page_script(measuring_script(700, 450, /*cut=*/false, /*panel_open_at_end=*/false));
    app.use_page_voxen_port();
    app.start();
    ASSERT_TRUE(eventually([] { return resize_window(kTitle, 700, 450); })) << app.output();
    auto measured = result();
    EXPECT_EQ(measured["inner"], nlohmann::json::array({700, 450}));
    expect_full_header(measured);
    expect_steady_pickers(measured);
    EXPECT_EQ(measured["problems"], nlohmann::json::array()) << measured["problems"].dump(1);
    // The header's three pickers and the voice engine's.
    expect_dark_selects(measured, 4);
    EXPECT_FALSE(app.keep_window_picture("night-700x450.png").empty()) << app.output();
    app.stop();
}

// The Text tab's footers with the Advanced voice, measured at the usual size, at the smallest and at
// the usual size again; picking the night theme tells the test that the first measure is taken.
const std::string footers_across_resizes = std::string(kPageHelpers) + R"JS(
await until(() => window.OVI18N && window.innerWidth === 900, 30000);
await until(() => $('mother-sel').options.length > 0, 10000);
const pick = (id, value) => { $(id).value = value; $(id).dispatchEvent(new Event('change')); };
$('lp-first').hidden = true;
pick('tts-engine', 'qwen');
const footers = () => {
  const boxes = Array.from(document.querySelectorAll('.pane-footer'));
  const reach = [];
  for (const footer of boxes) {
    const f = footer.getBoundingClientRect();
    for (const el of footer.querySelectorAll('button, select')) {
      if (el.hidden) continue;
      const r = el.getBoundingClientRect();
      if (r.top < f.top - 0.5 || r.bottom > f.bottom + 0.5 || r.bottom > window.innerHeight + 0.5
          || r.right > window.innerWidth + 0.5) reach.push(el.id);
    }
  }
  return { size: [window.innerWidth, window.innerHeight],
    heights: boxes.map((el) => Math.round(el.getBoundingClientRect().height)), reach };
};
await sleep(500);
const usual = footers();
pick('theme-sel', 'dark');
await until(() => window.innerWidth === 700, 30000);
await sleep(1000);
const small = footers();
await until(() => window.innerWidth === 900, 30000);
await sleep(1000);
return { usual, small, back: footers(), violations };
)JS";

TEST_F(LayoutTest, ResizedToTheSmallestSizeAndBackTheFootersKeepEveryControlInReachAndTheirHeight) {
    app.set_page_script(footers_across_resizes);
    app.start();
    const fs::path settings = dir.path() / "home/.config/orvane/settings.json";
    ASSERT_TRUE(eventually([&] { return read_text(settings).find("\"dark\"") != std::string::npos; }, 60s))
        << app.output();
    ASSERT_TRUE(resize_window(kTitle, 700, 450)) << app.output();
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(resize_window(kTitle, 900, 500)) << app.output();
    auto measured = result();

    EXPECT_EQ(measured["usual"]["size"], nlohmann::json::array({900, 500})) << measured.dump();
    EXPECT_EQ(measured["small"]["size"], nlohmann::json::array({700, 450})) << measured.dump();
    for (const char* when : {"usual", "small", "back"}) {
        EXPECT_EQ(measured[when]["reach"], nlohmann::json::array()) << when << ": " << measured.dump();
        EXPECT_EQ(measured[when]["heights"][0], measured[when]["heights"][1]) << when << ": " << measured.dump();
    }
    EXPECT_GT(measured["small"]["heights"][1].get<int>(), measured["usual"]["heights"][1].get<int>())
        << "the right footer takes a second line at the smallest size: " << measured.dump();
    EXPECT_EQ(measured["back"], measured["usual"]);
    EXPECT_EQ(measured["violations"], nlohmann::json::array());
}

}  // namespace
}  // namespace e2e
