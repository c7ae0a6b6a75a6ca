// A document job in the real application that stops reporting progress is stopped, with what it
// started, and the page is told why; one that goes on translating runs to its end, however long.
// A job stopped because it went silent, because the application quits or because the application
// was killed outright leaves no `ov` or `ov-ane` calling the model server.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/model_server_config.hpp"
#include "e2e/running_app.hpp"
#include "fakes/fake_model_server.hpp"
#include "support/process_alive.hpp"
#include "support/terminated_parts.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Reports one page, starts a child that outlives it unless its group is killed, and hangs.
const char* const kHangingJob = R"(import subprocess, sys, time
child = subprocess.Popen(["sleep", "60"])
with open(sys.argv[1] + ".child", "w") as f:
    f.write(str(child.pid))
sys.stderr.write("page 1/3: 4 blocks\n")
sys.stderr.flush()
time.sleep(60)
)";

// Translates `document` on the Document tab's command; answers the path or the error, the
// progress lines and how long the job took.
std::string translate_and_time(const fs::path& document) {
    return std::string(kPageHelpers) + R"JS(
const lines = [];
window.__ORVANE__.listen('doc-progress', (line) => lines.push(line));
const started = Date.now();
try {
  const path = await window.__ORVANE__.invoke('translate_document_cmd',
    { path: )JS" + nlohmann::json(document.string()).dump() + R"JS(, target: 'ko', useVl: true });
  return { path, lines, ms: Date.now() - started };
} catch (error) {
  return { error: String(error), lines, ms: Date.now() - started };
}
)JS";
}

// A text of 20 paragraphs, each too long to share a batch with another: 20 calls to the model
// server, four at a time.
constexpr int kBatches = 20;

fs::path long_text(const fs::path& folder) {
    std::string text;
    for (int n = 1; n <= kBatches; ++n) {
        if (n > 1) text += "\n\n";
        text += "Paragraph " + std::to_string(n);
        for (int word = 0; word < 250; ++word) text += " words";
    }
    fs::create_directories(folder);
    std::ofstream(folder / "long.txt") << text;
    return folder / "long.txt";
}

fakes::Reply in_capitals(const fakes::RecordedRequest& request) {
    std::string text = fakes::text_to_translate(request);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return fakes::translation(text);
}

class DocumentJobLimitTest : public AppTest {
protected:
    // The long text translated through `server` with three seconds of silence allowed.
    std::optional<nlohmann::json> translate_long_text(const fakes::FakeModelServer& server,
                                                      std::chrono::milliseconds timeout) {
        write_model_server_config(dir.path() / "home", server.base_url());
        app.set_env("OV_TEST_JOB_ALLOWANCE", "3,0");
        app.set_page_script(translate_and_time(long_text(dir.path() / "docs")));
        app.start();
        return app.page_result(timeout);
    }
};

std::string batch_line(int done) {
    return "translated " + std::to_string(done) + "/" + std::to_string(kBatches) + " batches";
}

TEST_F(DocumentJobLimitTest, AJobThatKeepsTranslatingRunsPastTheLimitToItsEnd) {
    // Each batch takes a second; the whole job several times the three seconds of silence
    // allowed.
    fakes::FakeModelServer server;
    server.on("/v1/chat/completions", [](const fakes::RecordedRequest& request) {
        std::this_thread::sleep_for(1200ms);
        return in_capitals(request);
    });
    auto outcome = translate_long_text(server, 120s);
    ASSERT_TRUE(outcome) << app.output();
    const auto& result = (*outcome)["result"];
    ASSERT_EQ(result.value("path", ""), (dir.path() / "docs" / "long.ko.txt").string()) << result.dump();
    EXPECT_GT(result["ms"].get<int>(), 4000) << "the job ran past the allowance";
    std::string translated = read_text(dir.path() / "docs" / "long.ko.txt");
    EXPECT_EQ(translated.substr(0, 17), "PARAGRAPH 1 WORDS");
    EXPECT_EQ(translated.find("words"), std::string::npos);
    const auto& lines = result["lines"];
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "VL context: 20 texts read");
    EXPECT_EQ(lines.back(), batch_line(kBatches));
}

TEST_F(DocumentJobLimitTest, AJobWhoseModelServerFallsSilentIsStoppedAfterItsLastAnswer) {
    // The first eight batches are answered; the server keeps the rest waiting.
    fakes::FakeModelServer server;
    std::atomic<int> requests{0};
    server.on("/v1/chat/completions", [&requests](const fakes::RecordedRequest& request) {
        if (++requests > 8) return fakes::Reply::hang();
        std::this_thread::sleep_for(200ms);
        return in_capitals(request);
    });
    auto outcome = translate_long_text(server, 60s);
    ASSERT_TRUE(outcome) << app.output();
    const auto& result = (*outcome)["result"];
    const std::string error = result.value("error", "");
    EXPECT_TRUE(std::regex_match(error, std::regex("stopped after [3-6] s: no progress for 3 s"))) << result.dump();
    EXPECT_EQ(result["lines"].back(), batch_line(8)) << result.dump();
    EXPECT_FALSE(fs::exists(dir.path() / "docs" / "long.ko.txt"));
}

TEST_F(DocumentJobLimitTest, AJobThatStopsReportingIsStoppedAndThePageToldWhy) {
    const fs::path document = dir.path() / "report.pdf";
    std::ofstream(document) << "%PDF-1.4\n";
    app.replace_scripts({{"translate_doc.py", kHangingJob}});
    app.set_env("OV_TEST_JOB_ALLOWANCE", "1,0");
    app.set_page_script(std::string(kPageHelpers) + R"JS(
const lines = [];
window.__ORVANE__.listen('doc-progress', (line) => lines.push(line));
try {
  const path = await window.__ORVANE__.invoke('translate_document_cmd',
    { path: )JS" + nlohmann::json(document.string()).dump() + R"JS(, target: 'fr', useVl: true });
  return { path, lines };
} catch (error) {
  return { error: String(error), lines };
}
)JS");
    app.start();

    auto outcome = app.page_result(60s);
    ASSERT_TRUE(outcome) << app.output();
    const auto& result = (*outcome)["result"];
    const std::string error = result.value("error", "");
    EXPECT_TRUE(std::regex_match(error, std::regex("stopped after [12] s: no progress for 1 s"))) << result.dump();
    EXPECT_EQ(result["lines"], nlohmann::json({"page 1/3: 4 blocks"}));

    const pid_t child = std::stoi(read_text(fs::path(document.string() + ".child")));
    auto gone = [child] { return !support::process_alive(child); };
    EXPECT_TRUE(eventually(gone, 5s)) << "the job's child still runs";
    if (!gone()) ::kill(child, SIGKILL);
}


// The real document job on a text of many paragraphs, into a language the on-device helper
// lacks (so each `ov` tries `ov-ane` first), through a model server that never answers.
class StoppedJobTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        server.on("/v1/models", fakes::Reply::models({"hy-mt1.5-7b"}));
        server.on("/v1/chat/completions", fakes::Reply::hang());
        write_model_server_config(home, server.base_url(), /*on_device=*/true);
        std::ofstream text(document);
        for (int n = 0; n < 150; ++n) {
            text << "Paragraph " << n << " tells of the weather by the sea, over a few lines of plain text.\n\n";
        }
    }

    void start_job() {
        app.set_page_script(translate_and_time(document));
        app.start();
        // Four `ov` run at once, each waiting for the server.
        ASSERT_TRUE(eventually([this] { return server.requests_to("/v1/chat/completions").size() >= 4; }, 60s))
            << app.output();
    }

    // The `ov` and `ov-ane` processes of this test's HOME (other tests may run their own).
    std::vector<pid_t> helpers_left() const {
        std::vector<pid_t> left;
        for (const char* name : {"ov", "ov-ane"}) {
            for (pid_t pid : processes_of(fs::path(ORVANE_BIN_DIR) / name)) {
                const std::string environ_path = "/proc/" + std::to_string(pid) + "/environ";
                auto environment = support::terminated_parts(read_text(environ_path), '\0');
                if (std::find(environment.begin(), environment.end(), "HOME=" + home.string()) != environment.end()) {
                    left.push_back(pid);
                }
            }
        }
        return left;
    }

    void expect_nothing_left() {
        EXPECT_TRUE(eventually([this] { return helpers_left().empty(); }, 5s))
            << "still running: " << nlohmann::json(helpers_left()).dump();
        for (pid_t pid : helpers_left()) ::kill(pid, SIGKILL);
        // A request already on its way may still be read; after that the server hears nothing.
        std::this_thread::sleep_for(300ms);
        const auto heard = server.requests_to("/v1/chat/completions").size();
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(server.requests_to("/v1/chat/completions").size(), heard) << "the server is still called";
    }

    fakes::FakeModelServer server;
    fs::path home = dir.path() / "home";
    fs::path document = dir.path() / "notes.txt";
};

TEST_F(StoppedJobTest, AJobThatGoesSilentLeavesNothingCallingTheServer) {
    app.set_env("OV_TEST_JOB_ALLOWANCE", "4,0");
    start_job();
    auto outcome = app.page_result(60s);
    ASSERT_TRUE(outcome) << app.output();
    EXPECT_TRUE(std::regex_match((*outcome)["result"].value("error", ""),
                                 std::regex("stopped after [0-9]+ s: no progress for 4 s")))
        << outcome->dump();
    expect_nothing_left();
}

TEST_F(StoppedJobTest, QuittingDuringAJobLeavesNothingCallingTheServer) {
    start_job();
    const auto asked = std::chrono::steady_clock::now();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.stop_waiting(20s), 0) << app.output();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s) << "quitting waited for the job";
    expect_nothing_left();
}

TEST_F(StoppedJobTest, AnApplicationKilledOutrightLeavesNothingCallingTheServer) {
    start_job();
    app.send_signal(SIGKILL);
    app.stop_waiting(10s);
    expect_nothing_left();
}

}  // namespace
}  // namespace e2e
