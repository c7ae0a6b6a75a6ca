/*
 * Runs one pacing object through a fixed sequence of poll results and checks the pause it asks for
 * after each. The steps share that object, so every expected pause depends on the rows before it
 * and the order matters.
 */
#include "poll_pacing.hpp"

#include <gtest/gtest.h>

namespace {

using compat_server::PollOutcome;
using compat_server::PollPacing;
using namespace std::chrono_literals;

TEST(PollPacing, AnswersAtOnceOrFailuresDoubleThePauseUpToACapAndOnlyATaskOrAHeldPollEndIt) {
    struct Step {
        PollOutcome outcome;
        std::chrono::milliseconds took;
        std::chrono::milliseconds pause;
    };
    // Pauses run 250, 500, 1000, 2000, 4000 and stay there. An empty answer after 999ms still
    // lengthens the pause, while one after 1000ms ends it.
    const Step steps[] = {
        {PollOutcome::Nothing, 2000ms, 0ms},  // a long poll as meant
        {PollOutcome::Nothing, 3ms, 250ms},
        {PollOutcome::Nothing, 3ms, 500ms},
        {PollOutcome::Failed, 3ms, 1000ms},
        {PollOutcome::Failed, 30000ms, 2000ms},  // a failure resets nothing, however long it took
        {PollOutcome::Nothing, 999ms, 4000ms},
        {PollOutcome::Nothing, 3ms, 4000ms},
        {PollOutcome::Failed, 3ms, 4000ms},
        {PollOutcome::Task, 3ms, 0ms},
        {PollOutcome::Failed, 3ms, 250ms},
        {PollOutcome::Nothing, 1000ms, 0ms},
        {PollOutcome::Task, 3ms, 0ms},
        {PollOutcome::Nothing, 3ms, 250ms},
    };
    PollPacing pacing;
    int n = 0;
    for (const Step& step : steps) EXPECT_EQ(pacing.after(step.outcome, step.took), step.pause) << "step " << n++;
}

}  // namespace
