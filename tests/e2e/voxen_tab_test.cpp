// The Voxen tab of the real application with the real stand-in server on the port the page may
// reach: both channels unlinked, linking refused for want of network, settings saved to the
// server's data folder, and no server of ours left once the application has quit.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e/desktop_client.hpp"
#include "e2e/running_app.hpp"
#include "support/loopback.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string voxen_tab_script = std::string(kPageHelpers) + R"JS(
document.querySelector('.tab-btn[data-tab="tab-voxen"]').click();
const read = await until(() => $('snip-voxen').textContent.includes('Bearer ') && !$('snip-voxen').textContent.includes('YOUR-KEY')
  && $('vox-langs').children.length > 0, 30000);
const states = { wa: $('wa-state').textContent, tg: $('tg-state').textContent };
$('wa-link').click();
await until(() => $('wa-state').textContent.startsWith('error'), 15000);
const linked = $('wa-state').textContent;
$('vox-langs').querySelector('[data-code="fr"]').click();
$('vox-save').click();
await until(() => $('vox-saved').textContent !== '', 15000);
return { read, states, linked, saved: $('vox-saved').textContent, qrHidden: $('wa-qr').hidden };
)JS";

bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 300; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

class VoxenTabTest : public AppTest {};

TEST_F(VoxenTabTest, ChannelsUnlinkedLinkingRefusedSettingsSavedAndNoServerLeftAfterQuit) {
    if (!support::loopback_port_free(8768)) GTEST_SKIP() << "port 8768 is in use on this machine; the page can reach no other";
    app.use_page_voxen_port();
    app.set_page_script(voxen_tab_script);
    app.start();
    auto outcome = app.page_result();
    ASSERT_TRUE(outcome.has_value()) << app.output();
    ASSERT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    const auto& r = (*outcome)["result"];

    EXPECT_EQ(r["read"], true) << app.output();
    EXPECT_EQ(r["states"], (nlohmann::json{{"wa", "not linked"}, {"tg", "not linked"}}));
    EXPECT_EQ(r["linked"], "error: no network: WhatsApp cannot be linked from this computer");
    EXPECT_EQ(r["qrHidden"], true);
    EXPECT_EQ(r["saved"], "Saved.");

    const fs::path stored = dir.path() / "home/Library/Application Support/Orvane/voxen/settings.json";
    struct stat info {};
    ASSERT_EQ(::stat(stored.c_str(), &info), 0) << app.output();
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    auto settings = nlohmann::json::parse(read_text(stored), nullptr, false);
    EXPECT_EQ(settings["languages"], nlohmann::json::array({"fr"})) << read_text(stored);

    // The server is the one whose arguments name this test's data folder.
    const std::string voxen = (dir.path() / "home/Library/Application Support/Orvane/voxen").string();
    EXPECT_FALSE(processes_running(voxen).empty()) << "the application started the stand-in";
    ASSERT_TRUE(eventually([] { return click_tray_item("com.orvane.app", "orvane", "Quit"); })) << app.output();
    ASSERT_TRUE(eventually([] { return !bus_name_owned("com.orvane.app"); })) << app.output();
    EXPECT_TRUE(eventually([&] { return processes_running(voxen).empty(); })) << app.output();
    app.stop();
}

// The keep-awake switch asks first, in a dialog titled with the application's name; closing
// the dialog answers no and leaves the switch off.
TEST_F(VoxenTabTest, TheKeepAwakeQuestionIsTitledOrvaneAndClosingItLeavesTheSwitchOff) {
    app.set_page_script(std::string(kPageHelpers) + R"JS(
document.querySelector('.tab-btn[data-tab="tab-voxen"]').click();
$('keep-awake').click();
return { checked: $('keep-awake').checked };
)JS");
    app.start();
    ASSERT_TRUE(eventually([] { return request_close("Orvane"); })) << app.output();
    auto outcome = app.page_result();
    ASSERT_TRUE(outcome.has_value()) << app.output();
    EXPECT_EQ(*outcome, (nlohmann::json{{"result", {{"checked", false}}}})) << app.output();
}

}  // namespace
}  // namespace e2e
