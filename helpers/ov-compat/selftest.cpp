/*
 * Builds a real Translator and Api around an in-memory route and passes fixed requests straight to
 * Api::handle. Each reply is compared with an expected status and, where one is given, an exact
 * body. Mismatches are counted rather than ending the run, so one run reports them all, and the
 * count decides the return value.
 */
#include "selftest.hpp"

#include <cstdio>

#include "api.hpp"
#include "util/hmac.hpp"

namespace compat_server {

int run_selftest() {
    // The stand-in route marks its translations, so each answer shows it went through it.
    Translator translator(
        [](std::string_view text, std::string_view to, std::optional<std::string_view>) {
            // The source is always reported as "en"; the DeepL check names no source, so its "EN"
            // in the reply derives from this value.
            return error::Result<client::Translation>(client::Translation{"[" + std::string(to) + "] " + std::string(text), "en"});
        },
        std::chrono::seconds(5));
    const std::string key = "selftest-key:fx";
    ApiSettings settings;
    settings.key = key;
    Api api(settings, translator);
    auto request = [](std::string method, std::string path, HeaderList headers, std::string body = {}) {
        headers.emplace_back("Host", "127.0.0.1:8767");
        // Splits the target as path and query: "/health?nonce=n1" gives "/health" and "nonce=n1".
        // Without a "?", substr(0, npos) keeps the whole path.
        auto mark = path.find('?');
        return ApiRequest{std::move(method), path.substr(0, mark), mark == std::string::npos ? "" : path.substr(mark + 1),
                          std::move(headers), std::move(body)};
    };
    struct Check {
        const char* what;
        ApiRequest request;
        int status;
        std::string body;
    };
    // Bodies are compared byte for byte, so member order matters; ordered_json keeps the health
    // members in the order written here.
    const Check checks[] = {
        {"health", request("GET", "/health?nonce=n1", {}), 200,
         nlohmann::ordered_json{{"ok", true}, {"proof", util::hmac_sha256_hex(key, "n1")}}.dump()},
        {"deepl form", request("POST", "/v2/translate", {{"Authorization", "DeepL-Auth-Key " + key}}, "text=Hi&target_lang=FR"),
         200, R"({"translations":[{"detected_source_language":"EN","text":"[fr] Hi"}]})"},
        {"deepl wrong key", request("POST", "/v2/translate", {{"Authorization", "DeepL-Auth-Key x"}}, "text=Hi&target_lang=FR"),
         403, ""},
        {"papago", request("POST", "/v1/papago/n2mt", {{"X-Naver-Client-Id", key}, {"X-Naver-Client-Secret", key}},
                           "source=en&target=ko&text=Hi"),
         200, R"({"message":{"result":{"srcLangType":"en","tarLangType":"ko","translatedText":"[ko] Hi"}}})"},
        {"mcp ping", request("POST", "/mcp", {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}},
                             R"({"jsonrpc":"2.0","id":1,"method":"ping"})"),
         200, R"({"jsonrpc":"2.0","id":1,"result":{}})"},
    };
    int failed = 0;
    for (const auto& check : checks) {
        ApiReply reply = api.handle(check.request);
        // An empty expected body means only the status is checked, as for the wrong key's 403.
        if (reply.status != check.status || (!check.body.empty() && reply.body != check.body)) {
            std::fprintf(stderr, "ov-compat selftest: %s: %d %s\n", check.what, reply.status, reply.body.c_str());
            ++failed;
        }
    }
    std::fprintf(stderr, "ov-compat selftest: %s\n", failed == 0 ? "ok" : "failed");
    return failed == 0 ? 0 : 1;
}

}  // namespace compat_server
