#pragma once
// What the per-request benchmarks share: timing client::translate, and running two benchmarks
// side by side to print the ratio of their medians.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/client.hpp"
#include "config/config.hpp"

namespace bench_support {

// client::translate over and over; the first failure ends the benchmark with its message.
inline void time_client_translate(benchmark::State& state, const config::Config& config, const char* text,
                                  const char* target) {
    for (auto _ : state) {
        auto result = client::translate(config, text, target);
        if (!result) {
            state.SkipWithError(result.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(result->text.data());
    }
}

// Keeps the median of each benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.aggregate_name == "median") medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;  // microseconds
};

struct Timed {
    const char* name;   // the benchmark's name
    const char* label;  // what the summary line calls it
    void (*body)(benchmark::State&);
};

// Runs every benchmark of the pairs (nine repetitions, real time), printing as usual, then for
// each pair one line with the median per request of each and their ratio, when both were measured.
// A benchmark named in several pairs (one baseline for two jobs) runs once.
inline void print_median_ratios(const std::vector<std::pair<Timed, Timed>>& pairs) {
    std::set<std::string> registered;
    for (const auto& [first, second] : pairs) {
        for (const Timed* timed : {&first, &second}) {
            if (!registered.insert(timed->name).second) continue;
            benchmark::RegisterBenchmark(timed->name, timed->body)
                ->Repetitions(9)
                ->ReportAggregatesOnly(true)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.2);
        }
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (const auto& [first, second] : pairs) {
        double first_us = reporter.medians[first.name];
        double second_us = reporter.medians[second.name];
        if (first_us > 0 && second_us > 0) {
            std::printf("median per request: %s %.1f us, %s %.1f us, ratio %.2f\n", first.label, first_us,
                        second.label, second_us, first_us / second_us);
        }
    }
}

// The same for one pair.
inline void print_median_ratio(const Timed& first, const Timed& second) { print_median_ratios({{first, second}}); }

}  // namespace bench_support
