// Speaking 50 KB of text (about 40 minutes of speech): `ov-ane tts`, which speaks it in parts side
// by side, each streaming espeak-ng's WAV into ffmpeg's AAC encoder, beside espeak-ng alone
// writing the same text into a WAV file.
// The ratio is what the encoding into a small audio file costs on top of the voice itself.
// It prints figures and never fails: without espeak-ng or ffmpeg it says so and ends.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "median_ratio.hpp"
#include "process/process.hpp"
#include "support/english_sentences.hpp"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;
fs::path g_text_file;
std::string g_text;

fs::path bin_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

void BM_OvAneTts(benchmark::State& state) {
    const fs::path out = g_dir / "speech.m4a";
    for (auto _ : state) {
        fs::remove(out);
        auto ran = process::run({bin_folder() / "ov-ane", {"tts", "en", out.string()}, g_text});
        if (!ran || !ran->status.success()) {
            state.SkipWithError(ran ? ran->err.c_str() : ran.error().c_str());
            break;
        }
    }
}

void BM_EspeakWav(benchmark::State& state) {
    const fs::path out = g_dir / "speech.wav";
    for (auto _ : state) {
        auto ran = process::run(
            {"espeak-ng", {"-b", "1", "-v", "en-us", "-f", g_text_file.string(), "-w", out.string()}, std::nullopt});
        if (!ran || !ran->status.success()) {
            state.SkipWithError("espeak-ng failed");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto has = [](const char* tool) {
        auto ran = process::run({"sh", {"-c", "command -v \"$0\"", tool}, std::nullopt});
        return ran && ran->status.success();
    };
    if (!has("espeak-ng") || !has("ffmpeg")) {
        std::printf("bench: espeak-ng and ffmpeg are needed (tools/install-deps installs them)\n");
        return 0;
    }
    char pattern[] = "/tmp/orvane-bench-speech-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 0;
    g_dir = pattern;
    g_text = support::english_sentences(50 * 1024);
    g_text_file = g_dir / "text.txt";
    std::ofstream(g_text_file) << g_text;

    // Seconds per run: a few repetitions of one run each are enough for a median.
    using Body = void (*)(benchmark::State&);
    for (auto [name, body] : {std::pair<const char*, Body>{"ov_ane_tts_50k", BM_OvAneTts},
                              std::pair<const char*, Body>{"espeak_ng_wav_50k", BM_EspeakWav}}) {
        benchmark::RegisterBenchmark(name, body)
            ->Repetitions(3)
            ->Iterations(1)
            ->ReportAggregatesOnly(true)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    bench_support::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ours = reporter.medians["ov_ane_tts_50k"];
    const double theirs = reporter.medians["espeak_ng_wav_50k"];
    if (ours > 0 && theirs > 0) {
        std::printf("median for 50 KB of text: ov-ane tts (AAC) %.0f ms, espeak-ng alone (WAV) %.0f ms, ratio %.2f\n",
                    ours, theirs, ours / theirs);
    }
    fs::remove_all(g_dir);
    return 0;
}
