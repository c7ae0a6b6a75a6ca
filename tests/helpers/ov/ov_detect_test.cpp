/*
 * Runs the built ov program with its detect command and checks exit status, standard output and
 * standard error separately. Both tests go through one helper that turns the process result into
 * plain values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/process.hpp"

namespace {

// A status of -1 stands for a run that failed to start or ended without an exit code, so it
// matches neither the 0 nor the 1 that the tests expect.
struct OvRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built `ov` with the given arguments.
OvRun run_ov(const std::vector<std::string>& args) {
    auto ran = process::run({std::string(ORVANE_BIN_DIR) + "/ov", args, std::nullopt});
    EXPECT_TRUE(ran.ok()) << (ran.ok() ? "" : ran.error());
    OvRun run;
    if (!ran) return run;
    run.status = ran->status.code.value_or(-1);
    run.out = std::move(ran->out);
    run.err = std::move(ran->err);
    return run;
}

TEST(OvDetect, PrintsTheCodeOnStandardOutput) {
    struct Case {
        std::string text;
        std::string out;
    };
    // Text made only of spaces has no language to find, and gives auto with status 0 rather than
    // an error.
    for (const auto& c : std::vector<Case>{{"Ceci est une phrase en français.", "fr\n"},
                                           {"안녕하세요", "ko\n"},
                                           {"   ", "auto\n"}}) {
        OvRun run = run_ov({"detect", c.text});
        EXPECT_EQ(run.status, 0) << c.text;
        EXPECT_EQ(run.out, c.out) << c.text;
        EXPECT_EQ(run.err, "") << c.text;
    }
}

TEST(OvDetect, UsageErrorsGoToStandardErrorWithStatusOne) {
    struct Case {
        std::vector<std::string> args;
        // The start of the error output; the list of every command follows where it is shown.
        std::string err;
    };
    const std::vector<Case> cases = {
        {{}, "usage:\n  ov detect TEXT\n"},
        {{"detect"}, "usage: ov detect TEXT\n"},
        {{"detect", "one", "two"}, "usage: ov detect TEXT\n"},
        {{"nonsense"}, "unknown command 'nonsense'\nusage:\n  ov detect TEXT\n"},
    };
    for (const auto& c : cases) {
        OvRun run = run_ov(c.args);
        EXPECT_EQ(run.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(run.out, "") << testing::PrintToString(c.args);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test that allows more text to follow.
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << testing::PrintToString(c.args) << ": " << run.err;
    }
}

}  // namespace
