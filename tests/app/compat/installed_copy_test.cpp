// The command the Serve API tab shows desktop AI clients, run as such a client runs it: from an
// application folder assembled by tools/package, with a plain environment (PATH=/usr/bin:/bin,
// no OV_ROOT), so nothing but the folder itself can lead the script to its server program.
#include <gtest/gtest.h>

#include <sstream>

#include "compat_sandbox.hpp"
#include "process/process.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Packages the build, starts the launcher inside the package and talks to it over its standard
// input and output. The translation in the last reply proves the whole path, from the script
// through the server program to the model server.
TEST(CompatInstalledCopy, TheShownStdioCommandServesMcpFromTheApplicationFolder) {
    const fs::path build = fs::path(ORVANE_BIN_DIR).parent_path();
    for (const char* program : {"orvane", "ov", "ov-ane", "ov-compat"}) {
        // The packager needs all four programs, so a partial build skips the test and does not
        // count as a failure.
        if (!fs::exists(build / "bin" / program)) GTEST_SKIP() << "this build has no " << program << " to package";
    }
    fakes::FakeModelServer model;
    compat_test::answer_from_body(model);
    compat_test::CompatSandbox sandbox;
    sandbox.use_model_server(model.base_url());
    support::TempDir out;
    auto assembled = process::run(process::Command{fs::path(ORVANE_SOURCE_DIR) / "tools/package",
                                                   {"--assemble", build.string(), out.path().string()}, std::nullopt});
    ASSERT_TRUE(assembled.ok());
    ASSERT_EQ(assembled->status.code, 0) << assembled->err;
    fs::path app;
    // The folder's name is not assumed; its extension is enough to find it.
    for (const auto& entry : fs::directory_iterator(out.path()))
        if (entry.path().extension() == ".app") app = entry.path();
    ASSERT_FALSE(app.empty());
    const fs::path script = app / "Contents/Resources/scripts/compat_api.py";

    // One JSON message per line. The second has no id, which makes it a notification that gets no
    // reply, so three lines in give two lines out.
    const std::string input = std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})") + "\n" +
                              R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + "\n" +
                              R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"translate-text","arguments":{"text":"Hello","target_lang":"ES"}}})" + "\n";
    // With -i the environment starts empty. HOME is given back because the config that names the
    // fake model server lies under it.
    auto ran = process::run(process::Command{
        "/usr/bin/env",
        {"-i", "HOME=" + sandbox.home().string(), "PATH=/usr/bin:/bin", "/usr/bin/python3", script.string(), "--mcp-stdio"},
        input});
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(ran->status.code, 0) << ran->err;
    std::istringstream lines(ran->out);
    std::string first, second;
    ASSERT_TRUE(std::getline(lines, first)) << ran->err;
    ASSERT_TRUE(std::getline(lines, second)) << ran->err;
    EXPECT_EQ(json::parse(first)["result"]["protocolVersion"], "2025-06-18") << first;
    EXPECT_EQ(json::parse(first)["result"]["serverInfo"]["name"], "orvane") << first;
    // The text is the fake's own form of a translation, so "es[Hello]" shows that "Hello" arrived
    // unchanged.
    EXPECT_EQ(json::parse(second), json::parse(R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"es[Hello]"}]}})"));
}

}  // namespace
