// The real page in the real application: calls through the page bridge, the security policy as
// served, navigation confined to the page's origin. Keeps a picture of the window as an artifact.

#include <gtest/gtest.h>

#include "e2e/running_app.hpp"
#include "support/scoped_env.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The script asserts nothing itself: each check leaves a plain value in `out`, and a caught
// rejection becomes a value too, so one failing check doesn't stop the rest. The violation
// listener is set before the first fetch, or the blocked request would go unrecorded. The
// navigation attempt comes last, since a page that really left would lose `out`.
const char* const page_checks = R"JS(
const api = window.__ORVANE__;
const out = { violations: [] };
document.addEventListener('securitypolicyviolation', (e) => {
  out.violations.push({ directive: e.violatedDirective, uri: e.blockedURI });
});

out.version = await api.invoke('app_version_cmd', {});
out.versionExtraKeys = await api.invoke('app_version_cmd', { unused: true });
try { await api.invoke('x', {}); out.unknown = 'resolved'; } catch (e) { out.unknown = e; }
try { await api.invoke('speak', {}); out.bare = 'resolved'; } catch (e) { out.bare = e; }

try { await fetch('http://127.0.0.1:8000/v1/models'); out.model_server = 'reached'; }
catch (e) { out.model_server = 'refused'; }

const missing = await fetch('/no-such-file.js');
out.missing = missing.status;
const index = await fetch('/index.html');
out.index = index.status;
out.policy = index.headers.get('content-security-policy');

out.popup = window.open('orvane://localhost/index.html') === null;
await api.clipboard.writeText('copied by the bridge');
out.clipboard = 'written';

const before = location.href;
location.href = 'http://127.0.0.1:9/elsewhere';
await new Promise((r) => setTimeout(r, 500));
out.stayed = location.href === before;
out.href = location.href;
return out;
)JS";

class PageTest : public AppTest {};

TEST_F(PageTest, BridgeAnswersAndPolicyConfinesThePage) {
    // The script must be written before start(), which passes its path on only if the file exists
    // by then.
    app.set_page_script(page_checks);
    app.start();
    auto outcome = app.page_result();
    ASSERT_TRUE(outcome.has_value()) << app.output();
    ASSERT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    const auto& r = (*outcome)["result"];

    EXPECT_EQ(r["href"], "orvane://localhost/index.html");
    EXPECT_EQ(r["version"], "2.7.45");
    EXPECT_EQ(r["versionExtraKeys"], "2.7.45");
    // A rejection carries the bare message string; had the call succeeded, the value here would be
    // "resolved".
    EXPECT_EQ(r["unknown"], "Command x not found");
    EXPECT_EQ(r["bare"], "Command speak not found");

    // A fetch also fails when no server listens on that port, so "refused" alone proves little.
    // The recorded connect-src violation below shows that the policy stopped it.
    EXPECT_EQ(r["model_server"], "refused");
    bool blocked_by_policy = false;
    for (const auto& v : r["violations"]) {
        if (v["directive"] == "connect-src" && v["uri"].get<std::string>().starts_with("http://127.0.0.1:8000")) {
            blocked_by_policy = true;
        }
    }
    EXPECT_TRUE(blocked_by_policy) << r["violations"].dump();

    EXPECT_EQ(r["missing"], 404);
    EXPECT_EQ(r["index"], 200);
    // The whole header is compared, so a changed order or space fails as much as a changed source.
    EXPECT_EQ(r["policy"],
              "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self' "
              "http://127.0.0.1:8767 http://localhost:8767 http://127.0.0.1:8768 http://localhost:8768;");
    EXPECT_EQ(r["popup"], true);
    EXPECT_EQ(r["clipboard"], "written");
    EXPECT_EQ(r["stayed"], true);

    // The picture of the window showing the page, kept in the build folder.
    fs::path picture = app.keep_window_picture("main-window.png");
    ASSERT_FALSE(picture.empty()) << app.output();
    // These eight bytes are the PNG signature, so an empty or half-made file fails here.
    EXPECT_EQ(read_text(picture).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
}  // namespace e2e
