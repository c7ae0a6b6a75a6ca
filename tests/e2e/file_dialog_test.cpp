// The desktop's file choosers as the real window opens them: titled with what they pick, kept in
// front of the main window, and one at a time.

#include <thread>

#include <gtest/gtest.h>

#include "e2e/desktop_client.hpp"
#include "e2e/running_app.hpp"

namespace e2e {
namespace {

constexpr const char* kMainTitle = "Orvane v2.7.45";
constexpr const char* kVoiceTitle = "Load reference voice";
constexpr const char* kFolderTitle = "Choose the folder where audio files are saved";

// Load Voice pressed twice, then the speech folder asked for again and again until a request
// takes long, that is until a chooser opened and the test closed it.
const std::string press_load_voice_twice = std::string(kPageHelpers) + R"JS(
$('tts-engine').value = 'qwen';
$('tts-engine').dispatchEvent(new Event('change'));
$('load-voice-btn').click();
$('load-voice-btn').click();
let quick = 0;
for (const end = Date.now() + 150000; Date.now() < end;) {
  const asked = Date.now();
  const folder = await window.__ORVANE__.invoke('pick_folder_cmd', {});
  if (Date.now() - asked > 1500) return { folder, quick: quick > 0, label: $('voice-label').textContent, violations };
  quick++;
  await sleep(200);
}
return { timedOut: true };
)JS";

class FileDialogTest : public AppTest {};

TEST_F(FileDialogTest, ChoosersAreTitledInFrontOfTheWindowAndOneAtATime) {
    app.set_page_script(press_load_voice_twice);
    app.start();

    ASSERT_TRUE(eventually([] { return shown_windows_titled(kVoiceTitle) > 0; }, 90s)) << app.output();
    // Time for a second chooser to show, were one opened.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(shown_windows_titled(kVoiceTitle), 1);
    EXPECT_EQ(shown_windows_titled(kFolderTitle), 0);
    EXPECT_EQ(transient_for(kVoiceTitle), kMainTitle);

    // Closed, it lets the next chooser open.
    ASSERT_TRUE(request_close(kVoiceTitle));
    ASSERT_TRUE(eventually([] { return shown_windows_titled(kFolderTitle) == 1; }, 30s)) << app.output();
    EXPECT_EQ(shown_windows_titled(kVoiceTitle), 0);
    EXPECT_EQ(transient_for(kFolderTitle), kMainTitle);
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(request_close(kFolderTitle));

    auto outcome = app.page_result();
    ASSERT_TRUE(outcome.has_value()) << app.output();
    EXPECT_EQ(*outcome, (nlohmann::json{{"result",
                                         {{"folder", nullptr},
                                          {"quick", true},
                                          {"label", "default voice"},
                                          {"violations", nlohmann::json::array()}}}}))
        << app.output();
}

}  // namespace
}  // namespace e2e
