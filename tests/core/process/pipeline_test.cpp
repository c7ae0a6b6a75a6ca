/*
 * Checks process::run_pipeline, which connects several programs so that each reads what the one
 * before it writes. The tests look at the final output, at the status of every stage and at the
 * child processes left behind afterwards. The stages are mostly small shell scripts.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "process/pipeline.hpp"

namespace {

process::Stage sh(std::string script) { return {"/bin/sh", {"-c", std::move(script)}}; }

// How many children this process has that are not yet reaped (zombies included).
int children_left() {
    int count = 0;
    // Linux lists children by the thread that started them, so the count has to add up the lists
    // of all threads of this process.
    DIR* tasks = opendir("/proc/self/task");
    // -1 differs from the expected 0, so a test fails if the children cannot be counted.
    if (tasks == nullptr) return -1;
    while (dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::FILE* file = std::fopen(("/proc/self/task/" + std::string(task->d_name) + "/children").c_str(), "r");
        // A thread may end between the listing and this open; it is then skipped.
        if (file == nullptr) continue;
        int pid = 0;
        while (std::fscanf(file, "%d", &pid) == 1) ++count;
        std::fclose(file);
    }
    closedir(tasks);
    return count;
}

TEST(RunPipeline, StreamsEachStagesOutputIntoTheNext) {
    // More than any pipe holds, in both directions at once: the feeding, the stages and the
    // reading must all overlap or this blocks.
    std::string input;
    // About 2.3 MB in total, while a Linux pipe holds 64 KiB by default.
    for (int i = 0; i < 200000; ++i) input += "line " + std::to_string(i) + "\n";
    auto ran = process::run_pipeline({sh("tr a-z A-Z"), sh("sed s/LINE/row/"), {"cat", {}}}, input);
    ASSERT_TRUE(ran.ok()) << ran.error();
    ASSERT_EQ(ran->statuses.size(), 3u);
    for (const auto& status : ran->statuses) EXPECT_TRUE(status.success());
    std::string expected;
    for (int i = 0; i < 200000; ++i) expected += "row " + std::to_string(i) + "\n";
    EXPECT_EQ(ran->out, expected);
    EXPECT_TRUE(ran->input_taken);
    EXPECT_EQ(children_left(), 0);
}

// A failing stage does not make the run an error: its code 3 appears in its own place in statuses.
// Only the last stage's output is returned, but the error output of both is gathered in err.
TEST(RunPipeline, ReportsEveryStagesStatusAndCollectsAllErrorOutput) {
    auto ran = process::run_pipeline({sh("cat >/dev/null; echo first >&2; exit 3"), sh("cat; echo second >&2")}, "text");
    ASSERT_TRUE(ran.ok()) << ran.error();
    ASSERT_EQ(ran->statuses.size(), 2u);
    EXPECT_EQ(ran->statuses[0].code, 3);
    EXPECT_TRUE(ran->statuses[1].success());
    EXPECT_EQ(ran->out, "");
    EXPECT_NE(ran->err.find("first\n"), std::string::npos) << ran->err;
    EXPECT_NE(ran->err.find("second\n"), std::string::npos) << ran->err;
}

TEST(RunPipeline, AStageThatCannotStartFailsTheWholeAndLeavesNoChildBehind) {
    // The first stage is already sleeping when the second fails to start. It has to be stopped and
    // reaped, or the count below would find it.
    auto ran = process::run_pipeline({sh("sleep 30"), {"/nonexistent/program", {}}}, "text");
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error(), "No such file or directory");
    EXPECT_EQ(children_left(), 0);
    EXPECT_FALSE(process::run_pipeline({}, "text").ok());
}

}  // namespace
