// What the command layer costs on top of a translation: translate_cmd through the dispatcher
// (argument reading, target check, the async runtime, the blocking pool, loading config.toml,
// the routing and the reply) beside client::translate called directly, both against the same
// fake model server that answers at once. The on-device route is off in the temporary HOME's
// config.toml, so both reach the same server. Prints the median per request and the ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "config/config.hpp"
#include "fakes/fake_model_server.hpp"
#include "median_ratio.hpp"
#include "support/scoped_env.hpp"

namespace {

constexpr const char* kText = "The cat is sleeping on the table.";
constexpr const char* kReply = R"({"src":"en","text":"El gato está durmiendo en la mesa."})";

void BM_TranslateCmd(benchmark::State& state) {
    const nlohmann::json args = {{"text", kText}, {"target", "es"}, {"model", nullptr}};
    for (auto _ : state) {
        auto answer = commands::dispatch_and_wait("translate_cmd", args);
        if (!answer) {
            state.SkipWithError(answer.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(answer.value());
    }
}

void BM_ClientTranslate(benchmark::State& state) {
    // The same record the command loads, loaded once.
    bench_support::time_client_translate(state, config::Config::load(), kText, "es");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);

    support::TempHome home;
    fakes::FakeModelServer server;
    server.on("/v1/chat/completions", fakes::Reply::chat(kReply));
    server.set_recording(false);
    std::filesystem::create_directories(home.path() / ".config/orvane");
    std::ofstream(home.path() / ".config/orvane/config.toml")
        << "base_url = \"" << server.base_url() << "\"\napi_key = \"bench-key\"\nmodel = \"bench-model\"\n\n"
        << "[targets]\nen = \"English\"\n\n[ane]\nenabled = false\n";

    auto first = commands::dispatch_and_wait("translate_cmd", nlohmann::json{{"text", kText}, {"target", "es"}});
    if (!first) {
        std::fprintf(stderr, "bench: translate_cmd failed: %s\n", first.error().c_str());
        return 1;
    }

    bench_support::print_median_ratio({"BM_TranslateCmd", "translate_cmd", BM_TranslateCmd},
                                      {"BM_ClientTranslate", "client::translate", BM_ClientTranslate});
    benchmark::Shutdown();
    return 0;
}
