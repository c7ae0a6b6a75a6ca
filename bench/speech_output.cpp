// Speaking with `ov-ane tts`, which speaks a long text in parts side by side, each streaming
// espeak-ng's WAV into ffmpeg's AAC encoder, beside espeak-ng alone writing the same text into a
// WAV file. Two texts: 50 KB of sentences (about 40 minutes of speech), where the ratio is what
// the encoding into a small audio file costs on top of the voice itself; and "Hello. ", 400 k
// spaces and "World.", where the helper has to look through the spaces, which it makes one. The
// second is also measured with espeak-ng reading it on standard input, as the helper gives it:
// only read that way do the spaces become a pause (of some twelve seconds); from a file they
// make none, and espeak-ng's whole run is shorter than ffmpeg's start.
// Then "Hello.", n line breaks and "World." for n of 100 k and 400 k: espeak-ng on standard
// input pauses for each break, a fiftieth of a second, so the time and the length of the audio
// the helper makes of them are printed for both, with their ratios (4n against n).
// It prints figures and never fails: without espeak-ng or ffmpeg it says so and ends.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "median_ratio.hpp"
#include "process/process.hpp"
#include "support/audio_checks.hpp"
#include "support/english_sentences.hpp"
#include "support/espeak_wav.hpp"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;

fs::path bin_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The helper speaking `text` into `out`, once per iteration.
void speak_with_helper(benchmark::State& state, const std::string& text, const fs::path& out) {
    for (auto _ : state) {
        fs::remove(out);
        auto ran = process::run({bin_folder() / "ov-ane", {"tts", "en", out.string()}, text});
        if (!ran || !ran->status.success()) {
            state.SkipWithError(ran ? ran->err.c_str() : ran.error().c_str());
            break;
        }
    }
}

void BM_OvAneTts(benchmark::State& state, const std::string& text) { speak_with_helper(state, text, g_dir / "speech.m4a"); }

// The helper speaking "Hello.", `breaks` line breaks and "World."; the audio's length, in
// seconds, is kept in `seconds`.
void BM_OvAneTtsBreaks(benchmark::State& state, std::size_t breaks, double* seconds) {
    const std::string text = "Hello." + std::string(breaks, '\n') + "World.";
    const fs::path out = g_dir / "breaks.m4a";
    speak_with_helper(state, text, out);
    *seconds = support::audio_seconds(out).value_or(0);
}

void BM_EspeakWav(benchmark::State& state, const fs::path& text_file) {
    const fs::path out = g_dir / "speech.wav";
    for (auto _ : state) {
        auto ran = process::run(
            {"espeak-ng", {"-b", "1", "-v", "en-us", "-f", text_file.string(), "-w", out.string()}, std::nullopt});
        if (!ran || !ran->status.success()) {
            state.SkipWithError("espeak-ng failed");
            break;
        }
    }
}

// espeak-ng fed on standard input, as the helper feeds it.
void BM_EspeakStdinWav(benchmark::State& state, const std::string& text) {
    const fs::path out = g_dir / "speech.wav";
    for (auto _ : state) {
        fs::remove(out);
        if (!support::espeak_wav(text, out)) {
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
    struct Text {
        const char* name;  // in the benchmarks' names
        const char* shown;  // in the closing lines
        std::string text;
        fs::path file;
    };
    std::vector<Text> texts = {{"50k", "50 KB of text", support::english_sentences(50 * 1024), {}},
                               {"spaces_400k", "400 k spaces between two sentences",
                                "Hello. " + std::string(400 * 1000, ' ') + "World.", {}}};
    for (auto& t : texts) {
        t.file = g_dir / (std::string(t.name) + ".txt");
        std::ofstream(t.file) << t.text;
    }

    // The long text's runs take seconds, so three give a median; the spaces take a fraction of
    // a second, where a few more steady it.
    auto repeat = [](benchmark::internal::Benchmark* bench, int times) {
        bench->Repetitions(times)->Iterations(1)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    for (const auto& t : texts) {
        const std::string name(t.name);
        const int times = &t == &texts.front() ? 3 : 9;
        repeat(benchmark::RegisterBenchmark(("ov_ane_tts_" + name).c_str(), BM_OvAneTts, t.text), times);
        repeat(benchmark::RegisterBenchmark(("espeak_ng_wav_" + name).c_str(), BM_EspeakWav, t.file), times);
    }
    repeat(benchmark::RegisterBenchmark("espeak_ng_stdin_wav_spaces_400k", BM_EspeakStdinWav, texts[1].text), 9);
    double breaks_seconds[2] = {0, 0};
    repeat(benchmark::RegisterBenchmark("ov_ane_tts_breaks_100k", BM_OvAneTtsBreaks, 100 * 1000, &breaks_seconds[0]), 9);
    repeat(benchmark::RegisterBenchmark("ov_ane_tts_breaks_400k", BM_OvAneTtsBreaks, 400 * 1000, &breaks_seconds[1]), 9);
    bench_support::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto report = [&](const char* shown, const std::string& ours_name, const std::string& theirs_name, const char* how) {
        const double ours = reporter.medians[ours_name];
        const double theirs = reporter.medians[theirs_name];
        if (ours > 0 && theirs > 0) {
            std::printf("median for %s: ov-ane tts (AAC) %.0f ms, espeak-ng alone (WAV%s) %.0f ms, ratio %.2f\n", shown,
                        ours, how, theirs, ours / theirs);
        }
    };
    for (const auto& t : texts) {
        report(t.shown, "ov_ane_tts_" + std::string(t.name), "espeak_ng_wav_" + std::string(t.name), "");
    }
    report(texts[1].shown, "ov_ane_tts_spaces_400k", "espeak_ng_stdin_wav_spaces_400k", ", text on standard input");
    const double breaks_n = reporter.medians["ov_ane_tts_breaks_100k"];
    const double breaks_4n = reporter.medians["ov_ane_tts_breaks_400k"];
    if (breaks_n > 0 && breaks_4n > 0 && breaks_seconds[0] > 0) {
        std::printf("median for \"Hello.\", n line breaks, \"World.\": n = 100 k %.0f ms, 4n %.0f ms, ratio %.2f; "
                    "audio %.2f s, then %.2f s, ratio %.2f\n",
                    breaks_n, breaks_4n, breaks_4n / breaks_n, breaks_seconds[0], breaks_seconds[1],
                    breaks_seconds[1] / breaks_seconds[0]);
    }
    fs::remove_all(g_dir);
    return 0;
}
