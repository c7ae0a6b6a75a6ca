// Transcribing 40 s of speech (a 16 kHz mono WAV of spoken sentences): the application's path,
// the script runner with transcribe.py (ffmpeg streaming into PocketSphinx's Python decoder),
// beside PocketSphinx's own `pocketsphinx_continuous -infile` on the same file. The ratio is what
// our script and runner cost against the recogniser's command-line tool, process starts included.
// It prints figures and never fails: without its tools it says what is missing and ends.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "median_ratio.hpp"
#include "process/process.hpp"
#include "speech/transcription.hpp"

namespace {

namespace fs = std::filesystem;

fs::path g_wav;

bool run(const std::string& program, std::vector<std::string> args) {
    auto ran = process::run(process::Command{program, std::move(args), std::nullopt});
    return ran && ran->status.success();
}

void BM_RunnerTranscribePy(benchmark::State& state) {
    for (auto _ : state) {
        auto text = speech::transcribe(g_wav.string(), std::nullopt, std::nullopt);
        if (!text) {
            state.SkipWithError(text.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(text->data());
    }
}

void BM_PocketsphinxContinuous(benchmark::State& state) {
    for (auto _ : state) {
        auto ran = process::run(process::Command{"pocketsphinx_continuous", {"-infile", g_wav.string()}, std::nullopt});
        if (!ran || !ran->status.success()) {
            state.SkipWithError("pocketsphinx_continuous failed");
            break;
        }
        benchmark::DoNotOptimize(ran->out.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    char pattern[] = "/tmp/orvane-bench-transcribe-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 0;
    const fs::path dir = pattern;
    g_wav = dir / "speech-40s.wav";

    // A few sentences said once by flite, said over and over to fill exactly 40 s at 16 kHz.
    std::ofstream(dir / "sentences.txt") << "The weather is nice today and we are going to the park. "
                                            "My brother reads a book in the garden every morning. "
                                            "Please close the window before you leave the house.\n";
    if (!run("flite", {"-voice", "slt", "-f", (dir / "sentences.txt").string(), "-o", (dir / "said.wav").string()}) ||
        !run("ffmpeg", {"-v", "error", "-y", "-stream_loop", "-1", "-i", (dir / "said.wav").string(), "-t", "40",
                        "-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le", g_wav.string()})) {
        std::printf("bench: flite and ffmpeg are needed to make the speech (tools/install-deps installs them)\n");
        fs::remove_all(dir);
        return 0;
    }

    // Several seconds per run: a few repetitions of one run each are enough for a median.
    auto medians = [](const char* name, void (*body)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, body)
            ->Repetitions(5)
            ->Iterations(1)
            ->ReportAggregatesOnly(true)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    medians("runner_transcribe_py", BM_RunnerTranscribePy);
    medians("pocketsphinx_continuous", BM_PocketsphinxContinuous);
    bench_support::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // In the benchmarks' own unit, milliseconds.
    const double ours = reporter.medians["runner_transcribe_py"];
    const double theirs = reporter.medians["pocketsphinx_continuous"];
    if (ours > 0 && theirs > 0) {
        std::printf("median per 40 s of speech: runner + transcribe.py %.0f ms, pocketsphinx_continuous %.0f ms, "
                    "ratio %.2f\n",
                    ours, theirs, ours / theirs);
    }
    fs::remove_all(dir);
    return 0;
}
