// The Serve API tab of the real application: switched on in the tab, its DeepL Test reaches the
// compatibility server the application started; after a restart the server is on again; Quit
// leaves no server of ours behind.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/desktop_client.hpp"
#include "e2e/running_app.hpp"
#include "support/loopback.hpp"
#include "support/terminated_parts.hpp"
#include "fakes/fake_model_server.hpp"
#include "http/client.hpp"
#include "process/spawn.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The session-bus name the application owns while it runs. quit() uses it twice: to find the tray
// item, and to see the application gone once the name has no owner.
constexpr const char* kBusName = "com.orvane.app";

// Processes whose arguments include `path`, started with HOME `home`.
std::vector<pid_t> session_processes(const std::string& path, const fs::path& home) {
    std::vector<pid_t> found;
    // The path alone would also match servers of another session running the same installed copy,
    // so the HOME each process was started with decides.
    for (pid_t pid : processes_running(path)) {
        // The kernel gives the environment as NUL-terminated entries. For a process that ended
        // since it was listed, read_text gives an empty text, so it has no HOME entry and is left
        // out.
        auto environment = support::terminated_parts(read_text("/proc/" + std::to_string(pid) + "/environ"), '\0');
        // The whole entry is compared, not a prefix: HOME=/tmp/a/home does not match a process
        // started with HOME=/tmp/a/home2.
        if (std::find(environment.begin(), environment.end(), "HOME=" + home.string()) != environment.end())
            found.push_back(pid);
    }
    return found;
}

// `ov-compat` processes started for this HOME.
std::vector<pid_t> our_servers(const fs::path& home) {
    return session_processes((fs::path(ORVANE_BIN_DIR) / "ov-compat").string(), home);
}

// Signal 0 delivers nothing and only asks whether the pid exists. It also succeeds for a process
// that has ended but is not yet reaped; such a process has an empty cmdline, so the second
// condition counts it as ended.
bool still_runs(pid_t pid) { return ::kill(pid, 0) == 0 && !read_text("/proc/" + std::to_string(pid) + "/cmdline").empty(); }

// A session bus of its own, as a second login has. A service it starts on demand (a Secret
// Service) sees that session's HOME and no display, never the real user's keyring.
class PrivateBus {
public:
    // Returns only after the daemon has printed its address or closed its output. address() is
    // therefore ready to use afterwards, and stays empty when the daemon could not be started.
    explicit PrivateBus(const fs::path& home) {
        auto started = process::spawn(process::SpawnOptions{
            .argv = {"/usr/bin/env", "-u", "DISPLAY", "-u", "XDG_DATA_HOME", "HOME=" + home.string(), "dbus-daemon",
                     "--session", "--nofork", "--print-address=1"},
            .new_group = true,
            .out = process::Stdio::pipe,
        });
        if (!started) return;
        pid_ = started->pid;
        out_ = std::move(started->out);
        // Reads one byte at a time up to the newline, because the daemon keeps running with its
        // output open: waiting for end of file would block for as long as it lives.
        char c = 0;
        while (::read(out_.get(), &c, 1) == 1 && c != '\n') address_ += c;
    }
    ~PrivateBus() {
        // Without this check a failed start would lead to kill(0, SIGTERM), which signals the
        // test's own process group.
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGTERM);
        // Reaps the daemon, so that no zombie of it stays behind in the test process.
        process::wait_status(pid_);
    }
    const std::string& address() const { return address_; }

private:
    // Stays 0 when no daemon was started. Otherwise it is also the process group id, since the
    // daemon is spawned in a new group, and the destructor signals that whole group.
    pid_t pid_ = 0;
    process::Fd out_;
    std::string address_;
};

// Opens the tab, switches the API on, and runs the DeepL Test.
const std::string switch_on_and_test = std::string(kPageHelpers) + R"JS(
document.querySelector('.tab-btn[data-tab="tab-api"]').click();
await until(() => !$('compat-toggle').disabled && $('compat-full').textContent !== '…', 30000);
$('compat-toggle').click();
await until(() => $('compat-toggle').checked && !$('compat-toggle').disabled, 60000);
document.querySelector('.ai-tile[data-ai="deepl"]').click();
$('snip-deepl-test').click();
await until(() => !$('snip-deepl-out').hidden && $('snip-deepl-out').textContent !== 'running…', 60000);
return {
  on: $('compat-toggle').checked,
  address: $('compat-full').textContent,
  out: $('snip-deepl-out').textContent,
  failed: $('snip-deepl-out').classList.contains('err'),
  banner: $('banner').hidden ? '' : $('banner').textContent,
  violations,
};
)JS";

// After a restart: what the tab shows once it has read the server.
const std::string read_tab = std::string(kPageHelpers) + R"JS(
await until(() => $('compat-toggle').checked, 30000);
return { on: $('compat-toggle').checked, violations };
)JS";

class ServeApiTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // GTEST_SKIP in the base class returns only from the base's SetUp, so the skip has to be
        // looked up here before going on.
        if (IsSkipped()) return;
        if (!support::loopback_port_free(8767)) GTEST_SKIP() << "port 8767 is in use on this machine; the page can reach no other";
        // The canned answer is the word the first test looks for in the tab. Finding it there
        // shows that the request went through the compatibility server to this model server and
        // back.
        server.on("/v1/chat/completions", fakes::Reply::chat("Bonjour"));
        fs::path config = home() / ".config" / "orvane" / "config.toml";
        // An ofstream creates no folders, and a failed open would go unnoticed here, leaving the
        // application without its configuration.
        fs::create_directories(config.parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before a test starts the application. The address comes from the fake server that
        // is already running.
        std::ofstream(config) << "base_url = \"" << server.base_url() << "\"\napi_key = \"k\"\nmodel = \"m\"\n\n[targets]\nfr = \"French\"\n\n[ane]\nenabled = false\n";
    }
    fs::path home() const { return dir.path() / "home"; }

    // Quits through the tray, as the user does; the exit handler stops the server.
    void quit() {
        // The click is tried again until it succeeds, as the tray item may not be there yet. A
        // failed ASSERT leaves only quit(), not the test that called it.
        ASSERT_TRUE(eventually([] { return click_tray_item(kBusName, "orvane", "Quit"); })) << app.output();
        ASSERT_TRUE(eventually([] { return !bus_name_owned(kBusName); })) << app.output();
        // Comes after the bus name is gone, so that the application ends through its own Quit
        // rather than through the SIGTERM that stop() sends.
        app.stop();
    }

    fakes::FakeModelServer server;
};

TEST_F(ServeApiTest, SwitchedOnInTheTabItAnswersTheTestStaysOnAfterARestartAndEndsWithQuit) {
    app.set_page_script(switch_on_and_test);
    app.start();
    auto first = app.page_result(120s);
    ASSERT_TRUE(first.has_value()) << app.output();
    // A script that throws arrives as "error" instead of "result". A wait that merely runs out
    // does not throw: the script goes on, and the values checked below show what was not reached.
    ASSERT_TRUE(first->contains("result")) << first->dump() << "\n" << app.output();
    const auto& r = (*first)["result"];
    EXPECT_EQ(r["on"], true) << r["banner"];
    EXPECT_TRUE(r["out"].get<std::string>().starts_with("200 OK\n")) << r["out"];
    EXPECT_NE(r["out"].get<std::string>().find("Bonjour"), std::string::npos) << r["out"];
    EXPECT_EQ(r["failed"], false);
    // Only the beginning is compared, because the key that follows differs from one home to the
    // next.
    EXPECT_TRUE(r["address"].get<std::string>().starts_with("http://127.0.0.1:8767/mcp?auth_key=")) << r["address"];
    EXPECT_EQ(r["violations"], nlohmann::json::array());
    // Shows that the process search does find a running server; without this, the check for an
    // empty list after Quit could pass for the wrong reason.
    EXPECT_FALSE(our_servers(home()).empty());
    quit();
    EXPECT_TRUE(eventually([&] { return our_servers(home()).empty(); }, 10s)) << "a server of ours outlived Quit";

    // This script only reads the switch and never clicks it, so "on" can come only from what the
    // first run left in the same HOME.
    app.set_page_script(read_tab);
    // start() clears the frame log and the page result but is not said to clear the command file,
    // so that is emptied here.
    app.truncate_commands();
    app.start();
    auto second = app.page_result(120s);
    ASSERT_TRUE(second.has_value()) << app.output();
    ASSERT_TRUE(second->contains("result")) << second->dump() << "\n" << app.output();
    EXPECT_EQ((*second)["result"]["on"], true);
    // Asks the server directly, so the switch shown in the page is not the only evidence that it
    // runs.
    http::Request health;
    health.url = "http://127.0.0.1:8767/health";
    health.timeout = 10s;
    auto answer = http::send(health);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(nlohmann::json::parse(answer->body, nullptr, false)["ok"], true);
    quit();
    EXPECT_TRUE(eventually([&] { return our_servers(home()).empty(); }, 10s)) << "a server of ours outlived Quit";
}

// Switches the API on, then runs the tab's three Tests (DeepL, Papago, MCP) one after another.
const std::string switch_on_and_run_all_tests = std::string(kPageHelpers) + R"JS(
document.querySelector('.tab-btn[data-tab="tab-api"]').click();
await until(() => !$('compat-toggle').disabled && $('compat-full').textContent !== '…', 30000);
$('compat-toggle').click();
await until(() => $('compat-toggle').checked && !$('compat-toggle').disabled, 60000);
const outcomes = {};
for (const [tile, box] of [['deepl', 'snip-deepl'], ['papago', 'snip-papago'], ['claude-code', 'snip-mcp-code']]) {
  document.querySelector(`.ai-tile[data-ai="${tile}"]`).click();
  $(box + '-test').click();
  await until(() => !$(box + '-out').hidden && $(box + '-out').textContent !== 'running…', 60000);
  outcomes[tile] = { out: $(box + '-out').textContent, failed: $(box + '-out').classList.contains('err') };
}
return { on: $('compat-toggle').checked, outcomes, violations };
)JS";

// No configuration at all and nothing serving models: the on-device helper answers every Test.
class OnDeviceServeApiTest : public ServeApiTest {
protected:
    void SetUp() override {
        // Calls AppTest's SetUp and passes over ServeApiTest's on purpose: that one would write
        // config.toml and give the fake model server its answer.
        AppTest::SetUp();
        if (IsSkipped()) return;
        if (!support::loopback_port_free(8767)) GTEST_SKIP() << "port 8767 is in use on this machine; the page can reach no other";
    }
};

TEST_F(OnDeviceServeApiTest, TheThreeTestsAreAnsweredOnDeviceIntoFrench) {
    app.set_page_script(switch_on_and_run_all_tests);
    app.start();
    auto outcome = app.page_result(150s);
    ASSERT_TRUE(outcome.has_value()) << app.output();
    ASSERT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    const auto& r = (*outcome)["result"];
    EXPECT_EQ(r["on"], true);
    const auto& outcomes = r["outcomes"];
    // These are the data-ai values of the tiles, under which the page script stored each outcome.
    for (const char* tile : {"deepl", "papago", "claude-code"}) {
        EXPECT_EQ(outcomes[tile]["failed"], false) << tile << ": " << outcomes[tile]["out"];
    }
    // "Hello" into French through Spanish, and the MCP greeting beside it.
    const std::string deepl = outcomes["deepl"]["out"];
    EXPECT_TRUE(deepl.starts_with("200 OK\n")) << deepl;
    // Searches the raw text of the answer as the tab shows it, so the match depends on JSON
    // written without a space after the colon.
    EXPECT_NE(deepl.find(R"("text":"Salut")"), std::string::npos) << deepl;
    EXPECT_NE(deepl.find(R"("detected_source_language":"EN")"), std::string::npos) << deepl;
    const std::string papago = outcomes["papago"]["out"];
    EXPECT_TRUE(papago.starts_with("200 OK\n")) << papago;
    EXPECT_NE(papago.find(R"("translatedText":"Salut")"), std::string::npos) << papago;
    const std::string mcp = outcomes["claude-code"]["out"];
    EXPECT_NE(mcp.find("Salut"), std::string::npos) << mcp;
    EXPECT_NE(mcp.find("ordinateur"), std::string::npos) << mcp;
    EXPECT_EQ(r["violations"], nlohmann::json::array());
    quit();
}

// A second session: the same installed copy with another HOME and session bus, its servers on
// the same ports. Everything it reports is about a port another app holds.
const std::string second_session = std::string(kPageHelpers) + R"JS(
const banners = [];
new MutationObserver(() => { if (!$('banner').hidden) banners.push($('banner').textContent); })
  .observe($('banner'), { childList: true, subtree: true, characterData: true, attributes: true });
document.querySelector('.tab-btn[data-tab="tab-api"]').click();
await until(() => banners.some((b) => b.includes('port busy')), 30000);
$('compat-toggle').click();
await until(() => banners.some((b) => b.includes('is used by another app')), 60000);
await until(() => !$('compat-toggle').disabled && !$('compat-toggle').checked, 30000);
await sleep(500);
return { on: $('compat-toggle').checked, key: $('compat-full').textContent, banners, violations };
)JS";

TEST_F(ServeApiTest, ASecondSessionNeverStopsTheFirstSessionsServersAndReportsThePortBusy) {
    app.set_page_script(switch_on_and_test);
    app.start();
    auto first = app.page_result(120s);
    ASSERT_TRUE(first.has_value()) << app.output();
    ASSERT_EQ((*first)["result"]["on"], true) << first->dump() << "\n" << app.output();
    const std::string voxen_data = (home() / "Library/Application Support/Orvane/voxen").string();
    const std::string translate_script = (dir.path() / "work/resources/browser/translate_server.py").string();
    // The three servers come up at their own pace. Waiting for exactly one of each also makes the
    // front() calls below valid.
    ASSERT_TRUE(eventually([&] {
        return our_servers(home()).size() == 1 && session_processes(voxen_data, home()).size() == 1 &&
               session_processes(translate_script, home()).size() == 1;
    })) << app.output();
    // The pids are kept so that later checks are about these very processes; a server that was
    // stopped and replaced by a new one would not pass.
    const std::vector<pid_t> servers = {our_servers(home()).front(), session_processes(voxen_data, home()).front(),
                                        session_processes(translate_script, home()).front()};
    // Whether the first session's server still answers on the port. The key is read from that
    // session's settings, so a server that does not accept this key gives no 200 and counts as not
    // answering.
    auto a_answers = [&] {
        auto key = nlohmann::json::parse(read_text(home() / ".config/orvane/settings.json"), nullptr, false)["compat_key"];
        http::Request usage;
        usage.url = "http://127.0.0.1:8767/v2/usage";
        usage.authorization = "DeepL-Auth-Key " + key.get<std::string>();
        usage.timeout = 10s;
        auto answer = http::send(usage);
        return answer.ok() && answer->status == 200;
    };
    ASSERT_TRUE(a_answers());

    // Destroyed in reverse order: the second application first, then its bus, then the folder both
    // of them use.
    support::TempDir second;
    PrivateBus bus(second.path() / "home");
    ASSERT_FALSE(bus.address().empty());
    RunningApp b(second.path() / "home", second.path() / "work");
    // Must come before start(). With ports of its own the second session would meet no conflict,
    // and the test would show nothing.
    b.share_servers_with(app);
    // Keeps the second application off the bus on which the first one owns kBusName, the name
    // quit() watches at the end.
    b.set_env("DBUS_SESSION_BUS_ADDRESS", bus.address());
    b.set_page_script(second_session);
    b.start();
    auto reported = b.page_result(120s);
    ASSERT_TRUE(reported.has_value()) << b.output();
    ASSERT_TRUE(reported->contains("result")) << reported->dump() << "\n" << b.output();
    const auto& r = (*reported)["result"];
    EXPECT_EQ(r["on"], false);
    EXPECT_EQ(r["key"], "…") << "the second session shows no key";
    // Looks through every banner text the page script recorded, since a later message can replace
    // an earlier one in the page.
    auto said = [&](const std::string& text) {
        for (const auto& banner : r["banners"])
            if (banner.get<std::string>().find(text) != std::string::npos) return true;
        return false;
    };
    // The script waits for this one after clicking the switch, and for the "port busy" one before
    // the click, so both ways of reporting the conflict are covered.
    EXPECT_TRUE(said("port 8767 is used by another app. Free it, then switch the API on again.")) << r["banners"];
    EXPECT_TRUE(said("port busy: another app is using 8767")) << r["banners"];
    EXPECT_EQ(r["violations"], nlohmann::json::array());
    for (pid_t pid : servers) EXPECT_TRUE(still_runs(pid)) << pid << " ended while the second session ran";
    EXPECT_TRUE(a_answers());

    // The second session quits: its exit handler stops only servers of its own.
    EXPECT_EQ(b.stop(), 0) << b.output();
    // That nothing ends cannot be waited for as an event, so a wrongly sent signal gets a second
    // to take effect before the pids are checked.
    std::this_thread::sleep_for(1s);
    for (pid_t pid : servers) EXPECT_TRUE(still_runs(pid)) << pid << " ended with the second session";
    EXPECT_TRUE(a_answers());

    quit();
    EXPECT_TRUE(eventually([&] { return our_servers(home()).empty(); }, 10s)) << "a server of ours outlived Quit";
}

}  // namespace
}  // namespace e2e
