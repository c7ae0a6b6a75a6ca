// A document job in the real application that stops reporting progress is stopped, with what it
// started, and the page is told why.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "e2e/running_app.hpp"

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

class DocumentJobLimitTest : public AppTest {};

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
    auto gone = [child] {
        std::string stat = read_text("/proc/" + std::to_string(child) + "/stat");
        return stat.empty() || stat.find(") Z") != std::string::npos;
    };
    EXPECT_TRUE(eventually(gone, 5s)) << "the job's child still runs";
    if (!gone()) ::kill(child, SIGKILL);
}

}  // namespace
}  // namespace e2e
