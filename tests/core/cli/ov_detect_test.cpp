/*
 * Runs the built command-line program as a child process and checks its exit status and both
 * output streams. run_ov connects two pipes, starts the program, reads standard output and then
 * standard error to their ends, and only then collects the exit status. The tests compare that
 * result with tables of arguments and expected text.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// The status stays -1 when the program could not be started or was ended by a signal, so it cannot
// be mistaken for the 0 or 1 that the tests expect.
struct OvRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Takes over the descriptor: reads until end of file or an error, then closes it. End of file
// comes only once no process holds the write end.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Runs the built `ov` with the given arguments; the outputs are small enough not to fill a pipe.
OvRun run_ov(const std::vector<std::string>& args) {
    std::string program = std::string(ORVANE_BIN_DIR) + "/ov";
    std::vector<char*> argv{program.data()};
    // posix_spawn takes pointers to non-const characters, so the arguments are copied. The copies
    // must not change once their addresses are in argv.
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the started program. The duplicates made
    // on 1 and 2 do not inherit the flag, so those stay open.
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    OvRun run;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write ends are closed right after this. If they stayed open, drain would wait
    // forever for an end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    EXPECT_EQ(rc, 0) << program;
    run.out = drain(out[0]);
    run.err = drain(err[0]);
    int status = 0;
    // The pid means something only after a successful spawn, and the exit code only after a normal
    // exit, hence the order of these conditions.
    if (rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

TEST(OvDetect, PrintsTheCodeOnStandardOutput) {
    struct Case {
        std::string text;
        std::string out;
    };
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
        {{"nonsense"}, "ov: unknown command 'nonsense'\nusage:\n  ov detect TEXT\n"},
    };
    for (const auto& c : cases) {
        OvRun run = run_ov(c.args);
        EXPECT_EQ(run.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(run.out, "") << testing::PrintToString(c.args);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << testing::PrintToString(c.args) << ": " << run.err;
    }
}

}  // namespace
