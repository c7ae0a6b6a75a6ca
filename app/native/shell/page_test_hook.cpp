#include "shell/page_test_hook.hpp"

#include <cstdlib>
#include <memory>

#include <fstream>

#include "util/file_io.hpp"
#include "util/test_switch.hpp"

namespace shell {

namespace {

void append_result(const std::filesystem::path& path, const nlohmann::json& outcome) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << outcome.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// WebKit may report the load finished while the page's modules are still being fetched; they run,
// and the page's load event fires, a moment later. The script waits for that event, so that it
// always meets a page that is wired.
constexpr const char* kAfterLoadEvent =
    "if (document.readyState !== 'complete') {\n"
    "  await new Promise((resolve) => window.addEventListener('load', resolve, { once: true }));\n"
    "}\n";

}  // namespace

void page_test_hook(App& app) {
    auto script_path = util::test_switch("OV_TEST_PAGE_SCRIPT");
    if (!script_path) return;
    std::filesystem::path result_path = util::test_switch("OV_TEST_PAGE_RESULT").value_or("");

    auto ran = std::make_shared<bool>(false);
    app.page().on_loaded([&app, script = std::filesystem::path(*script_path), result_path, ran] {
        if (*ran) return;
        *ran = true;
        auto body = util::read_file(script);
        if (!body) {
            append_result(result_path, {{"error", body.error()}});
            return;
        }
        app.page().call_function(kAfterLoadEvent + body.value(), [result_path](std::optional<std::string> json, std::string error) {
            if (!json) {
                append_result(result_path, {{"error", error}});
                return;
            }
            auto value = nlohmann::json::parse(*json, nullptr, false);
            append_result(result_path, {{"result", value.is_discarded() ? nlohmann::json(*json) : value}});
        });
    });
}

}  // namespace shell
