// Dictation in the real application: the Dictate button records through the on-device helper
// from a private sound server while a sentence is played into it, Stop transcribes the
// recording, and the transcript is translated like typed text.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e/model_server_config.hpp"
#include "e2e/running_app.hpp"
#include "fakes/fake_model_server.hpp"
#include "support/sound_server.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Starts dictation, waits (counting level lines, 50 ms of sound each, not the clock) until a
// whole sentence has been heard — quiet, then speech, then quiet again — stops, and waits for
// the transcript and its translation.
const std::string dictate_one_sentence = std::string(kPageHelpers) + R"JS(
const levels = [];
await window.__ORVANE__.listen('mic-level', (level) => levels.push(Number(level)));

$('mic-btn').click();
if (!(await until(() => $('mic-btn').textContent === '⏹ Stop' || !$('banner').hidden, 30000))
    || !$('banner').hidden) {
  return { failed: 'start', banner: $('banner').textContent, button: $('mic-btn').textContent };
}
const recordingShown = $('mic-btn').classList.contains('recording');
const waveShown = !$('mic-wave').hidden;

const QUIET = 0.05, LOUD = 0.2, QUIET_LINES = 16;
let phase = 'before', seen = 0, quiet = 0, loudest = 0;
const heardSentence = () => {
  for (; seen < levels.length; seen++) {
    const level = levels[seen];
    quiet = level < QUIET ? quiet + 1 : 0;
    if (phase === 'before' && quiet >= QUIET_LINES) phase = 'waiting';
    else if (phase === 'waiting' && level > LOUD) phase = 'speech';
    else if (phase === 'speech' && quiet >= QUIET_LINES) phase = 'after';
    if (phase === 'speech') loudest = Math.max(loudest, level);
  }
  return phase === 'after';
};
const heard = await until(heardSentence, 60000);

$('mic-btn').click();
const status = $('audio-status');
await until(() => status.textContent === 'dictated' || status.classList.contains('err'), 60000);
await until(() => $('output').value !== '' || !$('banner').hidden, 20000);
// The first-run language prompt would cover the boxes in the kept picture.
if ($('lp-first-later') && $('lp-first-later').offsetParent) $('lp-first-later').click();
const result = {
  heard,
  phase,
  loudest,
  recordingShown,
  stillRecording: $('mic-btn').classList.contains('recording'),
  waveShown,
  waveHiddenAfter: $('mic-wave').hidden,
  button: $('mic-btn').textContent,
  status: $('audio-status').textContent,
  statusClass: $('audio-status').className,
  input: $('input').value,
  output: $('output').value,
  banner: $('banner').hidden ? '' : $('banner').textContent,
  violations,
};
// A character typed after the dictation: the text is no longer what was dictated.
$('input').value += '!';
$('input').dispatchEvent(new Event('input', { bubbles: true }));
await sleep(100);
result.statusAfterTyping = $('audio-status').textContent;
return result;
)JS";

// The "translation" of the fake model server: the text to translate in capitals, so that the
// output can be checked against whatever the recogniser made of the sentence.
fakes::Reply capitals(const fakes::RecordedRequest& request) {
    std::string text = fakes::text_to_translate(request);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return fakes::translation(text);
}

class DictationTest : public AppTest {};

TEST_F(DictationTest, ASentenceSpokenIntoTheRoomStandsInTheInputAndIsTranslated) {
    support::SoundServer room;
    if (!room.why_not().empty()) GTEST_SKIP() << room.why_not();
    ASSERT_TRUE(fs::exists(fs::path(ORVANE_BIN_DIR) / "ov-ane"));

    fakes::FakeModelServer server;
    server.on("/v1/models", fakes::Reply::models({"hy-mt1.5-7b"}));
    server.on("/v1/chat/completions", capitals);
    write_model_server_config(dir.path() / "home", server.base_url());

    // The sentence is said again and again, with pauses, until the page has what it needs; the
    // page script picks one whole saying out of the levels it sees.
    fs::path sentence = support::fixture_sentence(dir.path());
    ASSERT_TRUE(fs::exists(sentence));
    std::atomic<bool> done{false};
    std::thread speaker([&] {
        while (!done.load()) {
            room.play(sentence);
            for (int i = 0; i < 30 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    app.set_page_script(dictate_one_sentence);
    app.start();
    auto outcome = app.page_result(std::chrono::seconds(175));
    done.store(true);
    speaker.join();
    ASSERT_TRUE(outcome.has_value()) << app.output();
    ASSERT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    const auto& r = (*outcome)["result"];
    ASSERT_FALSE(r.contains("failed")) << r.dump() << "\n" << app.output();

    EXPECT_EQ(r["heard"], true) << r.dump();
    EXPECT_EQ(r["recordingShown"], true);
    EXPECT_EQ(r["stillRecording"], false);
    EXPECT_EQ(r["waveShown"], true);
    EXPECT_EQ(r["waveHiddenAfter"], true);
    EXPECT_EQ(r["button"], "🎙️ Dictate");
    EXPECT_EQ(r["status"], "dictated") << r.dump();
    EXPECT_EQ(r["statusClass"], "audio-status");
    EXPECT_EQ(r["statusAfterTyping"], "");
    const std::string input = r["input"].get<std::string>();
    for (const char* word : {"weather", "today", "park"}) {
        EXPECT_NE(input.find(word), std::string::npos) << word << " in " << input;
    }
    std::string capitalised = input;
    std::transform(capitalised.begin(), capitalised.end(), capitalised.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(r["output"], capitalised) << r.dump();
    EXPECT_EQ(r["banner"], "");
    EXPECT_EQ(r["violations"], nlohmann::json::array());

    EXPECT_FALSE(app.keep_window_picture("dictation.png").empty()) << app.output();
}

}  // namespace
}  // namespace e2e
