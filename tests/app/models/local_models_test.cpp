/*
 * Tests check_models_cmd and install_models_cmd, which run a model script in a child process and
 * turn its output into a reply, an error or progress events. One fixture supplies a shell script
 * of its own, to control output and exit status exactly. The other runs the real script and builds
 * its expectations from what the check reports as missing, so the tests fit machines with
 * different packages installed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/command_support.hpp"
#include "app/runner/script_files.hpp"
#include "fakes/recording_events.hpp"
#include "support/scoped_env.hpp"

namespace {

using command_support::error_of;
using command_support::value_of;
using script_files::write_script;

// A resource root whose model script is a shell script, run with /bin/sh as the interpreter.
class FakeModelScript : public ::testing::Test {
protected:
    // The body must be shell code in spite of the .py name, because OV_PYTHON makes /bin/sh the
    // interpreter.
    void script(const std::string& body) { write_script(root.path() / "scripts", "install_models.py", body); }

    support::TempHome home;
    support::TempDir root;
    // Members are built in the order they are declared, so root has to stay above this line, which
    // reads its path.
    support::ScopedEnv ov_root{"OV_ROOT", root.path().string()};
    support::ScopedEnv python{"OV_PYTHON", "/bin/sh"};
};

TEST_F(FakeModelScript, CheckAnswersWhatTheScriptPrintedWhateverItsStatus) {
    // cat returns only at the end of its input, so the empty input in the reply shows that the
    // child reads nothing and does not hang. Exit status 1 does not matter once JSON has been
    // printed.
    script("input=$(cat); echo \"{\\\"input\\\": \\\"$input\\\", \\\"args\\\": \\\"$*\\\"}\"; exit 1");
    // Unchanged includes the order of the keys.
    EXPECT_EQ(value_of("check_models_cmd").dump(), R"({"input":"","args":"--check"})");
}

TEST_F(FakeModelScript, CheckWithoutJsonNamesTheReadersError) {
    // The text goes to stderr only, so the JSON reader finds an empty stdout.
    script("echo 'progress only' >&2");
    std::string error = error_of("check_models_cmd");
    EXPECT_TRUE(error.starts_with("unexpected reply from the model checker: ")) << error;
    // Only a part of the message is compared, since the rest is the JSON library's own wording.
    EXPECT_NE(error.find("parse error"), std::string::npos) << error;
}

TEST_F(FakeModelScript, CheckWhoseInterpreterCannotStart) {
    // Without OV_PYTHON the command takes python/bin/python3 under the root. Mode 0644 removes its
    // execute bit, and Linux then refuses to start it even for root.
    python.set(std::nullopt);
    auto interpreter = write_script(root.path() / "python/bin", "python3", "exit 0");
    ::chmod(interpreter.c_str(), 0644);
    script("echo '{}'");
    EXPECT_EQ(error_of("check_models_cmd"), "could not check the models: Permission denied");
}

TEST_F(FakeModelScript, InstallStreamsProgressAndAnswersTheResultLine) {
    fakes::RecordingEvents recorded;
    // The two streams have separate roles: each stderr line becomes one models-progress event, and
    // stdout gives the answer, without its line end.
    script("echo 'PROGRESS 1/2 fetching weights' >&2; echo 'PROGRESS 2/2' >&2; echo 'Installed 2 models.'");
    EXPECT_EQ(value_of("install_models_cmd"), "Installed 2 models.");
    EXPECT_EQ(recorded.payloads("models-progress"),
              (std::vector<nlohmann::json>{"PROGRESS 1/2 fetching weights", "PROGRESS 2/2"}));
}

TEST_F(FakeModelScript, InstallFailureAnswersTheLastErrorLine) {
    script("echo 'PROGRESS 1/3 one' >&2; echo 'could not install x: disk full' >&2; exit 1");
    EXPECT_EQ(error_of("install_models_cmd"), "could not install x: disk full");
}

// The real model script, with Debian's interpreter.
class InstallModelsScript : public ::testing::Test {
protected:
    // Keeps the order in which the script lists the models. The install tests build their expected
    // command line and log from it, so the order counts.
    std::vector<std::string> missing_packages() {
        auto reply = value_of("check_models_cmd");
        std::vector<std::string> missing;
        for (const auto& model : reply.at("models")) {
            if (!model.at("installed").get<bool>()) missing.push_back(model.at("name").get<std::string>());
        }
        return missing;
    }

    support::TempHome home;
    // Unset so that the command finds the real script and not one under a temporary root.
    support::ScopedEnv ov_root{"OV_ROOT", std::nullopt};
    support::ScopedEnv python{"OV_PYTHON", "/usr/bin/python3"};
    // Keeps Python from writing cached bytecode beside the script.
    support::ScopedEnv no_bytecode{"PYTHONDONTWRITEBYTECODE", "1"};
};

TEST_F(InstallModelsScript, CheckListsEveryModelWithItsState) {
    auto reply = value_of("check_models_cmd");
    ASSERT_TRUE(reply.contains("models")) << reply.dump();
    std::vector<std::string> names;
    for (const auto& model : reply.at("models")) {
        ASSERT_TRUE(model.at("name").is_string());
        ASSERT_TRUE(model.at("what").is_string());
        ASSERT_TRUE(model.at("installed").is_boolean());
        names.push_back(model.at("name").get<std::string>());
        // The on-device route's pair is installed by tools/install-deps.
        if (names.back() == "apertium-eng-spa") {
            EXPECT_TRUE(model.at("installed").get<bool>());
        }
    }
    // Only presence is tested, so the script may list more models or change their order.
    for (const char* expected : {"tesseract-ocr-fra", "pocketsphinx-en-us", "espeak-ng", "apertium-eng-spa"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
}

TEST_F(InstallModelsScript, WithoutRootItNamesTheCommandToRun) {
    auto missing = missing_packages();
    if (missing.empty()) GTEST_SKIP() << "every model is installed here";
    support::TempDir dir;
    if (::geteuid() == 0) {
        // Run the script as an ordinary user, as the application normally runs.
        auto as_user = write_script(dir.path(), "python3",
                                    "exec /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups "
                                    "/usr/bin/python3 \"$@\"");
        python.set(as_user.string());
    }
    // The missing names follow in the checker's order, so for two packages a and b the message
    // ends in `install a b`.
    std::string expected = "Installing models needs administrator rights. Run: sudo apt-get install";
    for (const auto& name : missing) expected += " " + name;
    EXPECT_EQ(error_of("install_models_cmd"), expected);
}

TEST_F(InstallModelsScript, AsRootItInstallsTheMissingOnesWithProgress) {
    if (::geteuid() != 0) GTEST_SKIP() << "installing runs only as root";
    auto missing = missing_packages();
    if (missing.empty()) GTEST_SKIP() << "every model is installed here";
    // Belt and braces: the script runs where the real apt-get is replaced by /bin/false, so a
    // fault in the override can never install anything.
    if (std::system("/usr/bin/unshare --mount --propagation private /bin/true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the real apt-get cannot be hidden here";
    }
    support::TempDir dir;
    // The bind mount is made in the child's private namespace, so the machine's own apt-get stays
    // as it is outside. The lone `sh` after the command text fills $0; without it the first real
    // argument would be lost from "$@".
    python.set(write_script(dir.path(), "python3",
                            "exec /usr/bin/unshare --mount --propagation private /bin/sh -c "
                            "'mount --bind /bin/false /usr/bin/apt-get && exec /usr/bin/python3 \"$@\"' sh \"$@\"")
                   .string());
    auto log = dir.path() / "apt.log";
    // Logs its arguments, one line per call, and installs nothing.
    auto fake = write_script(dir.path(), "apt-get", "echo \"$*\" >> '" + log.string() + "'");
    support::ScopedEnv apt("OV_APT_GET", fake.string());
    fakes::RecordingEvents recorded;

    auto answer = value_of("install_models_cmd");

    EXPECT_EQ(answer, "Installed " + std::to_string(missing.size()) + (missing.size() == 1 ? " model." : " models."));
    std::string expected_log = "update -q\n";
    // Each package is expected to get an apt-get run of its own, after one update.
    for (const auto& name : missing) expected_log += "install -y -q --no-install-recommends " + name + "\n";
    EXPECT_EQ(script_files::read_text(log), expected_log);

    auto lines = recorded.payloads("models-progress");
    // The stand-in tool is a test switch, which says so first.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "orvane: test switch OV_APT_GET in effect");
    lines.erase(lines.begin());
    // Updating the package lists is a step too, hence the 1. The lines count from 0 up to the
    // total: with two missing packages they run from 0/3 to 3/3, four lines, which is
    // missing.size() + 2.
    const std::string total = std::to_string(missing.size() + 1);
    ASSERT_EQ(lines.size(), missing.size() + 2);
    EXPECT_EQ(lines.front(), "PROGRESS 0/" + total + " Updating the package lists");
    EXPECT_EQ(lines.back(), "PROGRESS " + total + "/" + total + " Done");
}

}  // namespace
