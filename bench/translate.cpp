// What one translation through the chat-completions client costs beyond the HTTP request
// itself: client::translate against a fake server that answers at once, beside a bare
// libcurl POST of the same body to the same server. Prints the median per request of each
// and their ratio, then how many connections 1,000 sequential translations opened.
// Then what the on-device helper adds to a sentence it chains through a middle language:
// `ov-ane translate fr` on an English sentence (English -> Spanish -> French), beside the
// same two Apertium modes piped by hand in a shell.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "client/client.hpp"
#include "fakes/fake_model_server.hpp"
#include "median_ratio.hpp"
#include "process/process.hpp"

namespace {

constexpr const char* kText = "The cat is sleeping on the table.";
constexpr const char* kReply = R"({"src":"en","text":"El gato está durmiendo en la mesa."})";

fakes::FakeModelServer* g_server = nullptr;
std::string g_body;  // exactly what client::translate sends

config::Config bench_config(const fakes::FakeModelServer& server) {
    config::Config config;
    config.base_url = server.base_url();
    config.api_key = "bench-key";
    config.model = "bench-model";
    return config;
}

void BM_ClientTranslate(benchmark::State& state) {
    bench_support::time_client_translate(state, bench_config(*g_server), kText, "es");
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_BareCurlPost(benchmark::State& state) {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Authorization: Bearer bench-key");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    std::string url = g_server->base_url() + "/chat/completions";
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, g_body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(g_body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    for (auto _ : state) {
        reply.clear();
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK ||
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
            state.SkipWithError("bare POST failed");
            break;
        }
        benchmark::DoNotOptimize(reply.data());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

constexpr const char* kPivotText = "The weather is very nice today. My brother works in a big library.";

std::string bin_folder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

void time_command(benchmark::State& state, const process::Command& command) {
    for (auto _ : state) {
        auto ran = process::run(command);
        if (!ran || !ran->status.success() || ran->out.empty()) {
            state.SkipWithError(ran ? ran->err.c_str() : ran.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(ran->out.data());
    }
}

void BM_OvAnePivot(benchmark::State& state) {
    time_command(state, process::Command{bin_folder() + "/ov-ane", {"translate", "fr"}, kPivotText});
}

// The fixed script holds no outside text: the sentence goes to its input.
void BM_ApertiumPipedByHand(benchmark::State& state) {
    time_command(state, process::Command{"/bin/sh", {"-c", "apertium -u eng-spa | apertium -u es-fr"}, kPivotText});
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    fakes::FakeModelServer server;
    server.on("/v1/chat/completions", fakes::Reply::chat(kReply));
    g_server = &server;
    if (auto first = client::translate(bench_config(server), kText, "es"); !first) {
        std::fprintf(stderr, "bench: the fake server did not answer: %s\n", first.error().message().c_str());
        return 1;
    }
    g_body = server.requests().back().body;
    server.set_recording(false);

    bench_support::print_median_ratios(
        {{{"BM_ClientTranslate", "client::translate", BM_ClientTranslate},
          {"BM_BareCurlPost", "bare libcurl POST", BM_BareCurlPost}},
         {{"BM_OvAnePivot", "ov-ane en->es->fr", BM_OvAnePivot},
          {"BM_ApertiumPipedByHand", "apertium eng-spa | es-fr by hand", BM_ApertiumPipedByHand}}});

    // A server of its own, so only these requests count.
    fakes::FakeModelServer counted;
    counted.on("/v1/chat/completions", fakes::Reply::chat(kReply));
    counted.set_recording(false);
    const config::Config config = bench_config(counted);
    int failures = 0;
    for (int i = 0; i < 1000; ++i) {
        if (!client::translate(config, kText, "es")) ++failures;
    }
    std::printf("1000 sequential translations: %zu requests answered, %d failed, %zu connection(s) opened\n",
                counted.request_count(), failures, counted.connections());

    benchmark::Shutdown();
    return 0;
}
