/*
 * Runs the Voxen server's life cycle against real processes: making and storing its key,
 * recognising its command line, starting, stopping and replacing it, and the errors a failed start
 * gives. Each server test works in a VoxenSandbox, whose own HOME, resource root and port reach
 * the code through the environment, and whose destructor stops whatever server is left. The tests
 * call the voxen functions directly or go through the commands by name, then look at the process
 * list, the settings and the port to see what really happened.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "browser/server_processes.hpp"
#include "command_support.hpp"
#include "fakes/fake_http_server.hpp"
#include "process/spawn.hpp"
#include "settings/settings.hpp"
#include "util/file_io.hpp"
#include "voxen/address.hpp"
#include "voxen/key.hpp"
#include "voxen/server.hpp"
#include "voxen_sandbox.hpp"
#include "support/stopped_process.hpp"
#include "support/terminated_parts.hpp"

namespace {

using browser::PortState;
using command_support::error_of;
using command_support::value_of;
using voxen_test::VoxenSandbox;

// Looks for servers by command line alone, so one that is hung or has not opened its port yet is
// found too. The sandbox's own executable, port and folder keep servers of other tests out of the
// result.
std::vector<pid_t> our_servers(const VoxenSandbox& sandbox) {
    return browser::find_processes([&](const std::vector<std::string>& argv) {
        return voxen::is_voxen_server(argv, sandbox.executable(), sandbox.port_text(), sandbox.folder());
    });
}

// The value of `name` in a process's environment, as /proc shows it.
std::string environment_entry(pid_t pid, const std::string& name) {
    // Entries end in a NUL byte. The "=" is part of the comparison so that a longer name with the
    // same beginning does not match: for "OV_VOXEN_KEY", 12 characters, the value starts at offset
    // 13. An unreadable process and a missing variable both give an empty string.
    auto raw = util::read_file("/proc/" + std::to_string(pid) + "/environ");
    if (!raw) return {};
    for (const auto& entry : support::terminated_parts(*raw, '\0')) {
        if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
    }
    return {};
}

nlohmann::ordered_json info(const std::string& key, bool running, const std::string& url) {
    return {{"key", key}, {"running", running}, {"url", url}};
}

// An empty stored key counts as none and is replaced, while a key that is not empty is kept
// whatever its shape, since only made keys have to follow the pattern. The second call must return
// the same key, or a running server and its clients would no longer agree.
TEST(VoxenKey, KeepsAStoredKeyAndMakesOneWhenNoneIsStored) {
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    struct Case {
        std::optional<std::string> stored;
        bool kept;
    };
    for (const auto& c : {Case{std::nullopt, false}, Case{"", false}, Case{"not the usual shape", true}}) {
        support::TempHome home;
        ASSERT_TRUE(settings::update_settings([&](settings::Settings& s) { s.voxen_key = c.stored; }).ok());
        auto key = voxen::voxen_key();
        ASSERT_TRUE(key.ok()) << key.error();
        if (c.kept) {
            EXPECT_EQ(*key, *c.stored);
        } else {
            EXPECT_TRUE(std::regex_match(*key, shape)) << *key;
        }
        EXPECT_EQ(settings::read_settings().voxen_key, *key);
        EXPECT_EQ(voxen::voxen_key().value(), *key) << "the key is kept once made";
        EXPECT_NE(settings::read_settings().compat_key, *key) << "the two services' keys stay apart";
    }
}

TEST(VoxenKey, FailuresKeepNothing) {
    support::TempHome home;
    // Takes the place of the random source, which fills 16 bytes; those are the 32 hex digits of a
    // made key.
    auto failing = [](std::uint8_t (&)[16]) -> util::Result<void, std::string> {
        return util::err(std::string("could not read /dev/urandom: Permission denied"));
    };
    auto refused = voxen::voxen_key(failing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "could not read /dev/urandom: Permission denied");
    EXPECT_EQ(settings::read_settings().voxen_key, std::nullopt);

    // Settings that cannot be written (a folder in the file's place): the write error.
    std::filesystem::remove(settings::settings_path());
    // A folder at the settings path makes the write fail even for root, whom file permissions
    // would not stop.
    std::filesystem::create_directories(settings::settings_path());
    auto unwritten = voxen::voxen_key();
    ASSERT_FALSE(unwritten.ok());
    EXPECT_TRUE(unwritten.error().starts_with("write error: ")) << unwritten.error();
    // The info command needs the key as well, so it passes on the same error instead of answering
    // with a key that was never stored.
    EXPECT_TRUE(error_of("voxen_info_cmd").starts_with("write error: "));
    std::filesystem::remove_all(settings::settings_path());
    // Read again once the obstacle is gone: the key that could not be written has not turned up
    // later.
    EXPECT_EQ(settings::read_settings().voxen_key, std::nullopt);
}

// The match decides which processes get stopped, so it has to be exact. A script started through
// its "#!" line shows its interpreter first, hence the python3 form is accepted; the pager case
// shows that ending in the right words is not enough, and the extra argument that nothing may
// follow them.
TEST(VoxenFinder, MatchesOnlyOurExactCommandLine) {
    const std::string exe = "/opt/orvane/ov-voxen";
    const std::string folder = "/home/u/Library/Application Support/Orvane/voxen";
    struct Case {
        std::string name;
        std::vector<std::string> argv;
        bool ours;
    };
    const std::vector<Case> cases = {
        {"ours", {exe, "--port", "8768", "--data-dir", folder}, true},
        {"ours through its interpreter", {"/usr/bin/python3", exe, "--port", "8768", "--data-dir", folder}, true},
        {"another data folder", {exe, "--port", "8768", "--data-dir", "/home/v/Library/Application Support/Orvane/voxen"}, false},
        {"another port", {exe, "--port", "8769", "--data-dir", folder}, false},
        {"another copy of the program", {"/tmp/ov-voxen", "--port", "8768", "--data-dir", folder}, false},
        {"an editor showing the file", {"vim", exe}, false},
        {"a pager given the same words", {"less", "-N", exe, "--port", "8768", "--data-dir", folder}, false},
        {"an extra argument", {exe, "--port", "8768", "--data-dir", folder, "--verbose"}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(voxen::is_voxen_server(c.argv, exe, "8768", folder), c.ours) << c.name;
}

TEST(VoxenFinder, FindsOnlyThisUsersServersOfThisDataFolder) {
    // The fake never listens, so only the command line can give it away. The root folder is opened
    // to others so that the copy running under another user id can reach the script.
    VoxenSandbox sandbox("sleep");
    ::chmod(sandbox.root().c_str(), 0755);
    auto ours = process::spawn({.argv = {sandbox.executable(), "--port", sandbox.port_text(), "--data-dir", sandbox.folder()},
                                .new_group = true});
    auto elsewhere = process::spawn({.argv = {sandbox.executable(), "--port", sandbox.port_text(), "--data-dir", "/tmp/elsewhere"},
                                     .new_group = true});
    ASSERT_TRUE(ours.ok() && elsewhere.ok());
    std::vector<pid_t> strangers{elsewhere->pid};
    // Another user's copy with our very command line, where this test may start one.
    if (::geteuid() == 0) {
        pid_t other = ::fork();
        if (other == 0) {
            // The group goes first: once the user id is given up, the process may no longer change
            // its group. Failure ends in _exit, so the forked child never returns into the test
            // runner.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
            // Named strings, because argv holds pointers into them until execv has taken over.
            const std::string port = sandbox.port_text(), folder = sandbox.folder(), exe = sandbox.executable();
            const char* argv[] = {exe.c_str(), "--port", port.c_str(), "--data-dir", folder.c_str(), nullptr};
            ::execv(exe.c_str(), const_cast<char* const*>(argv));
            ::_exit(1);
        }
        strangers.push_back(other);
    }
    // Each child shows the script in its command line once it has been executed.
    for (pid_t pid : std::vector<pid_t>{ours->pid, strangers.back()}) {
        // Until it executes the script, a child does not show it in its command line, and the
        // finder would miss it. Waits up to 3000 times 10 ms, or 30 s, for our server and for the
        // stranger started last.
        auto shows_script = [&] {
            auto argv = browser::command_line_of(pid);
            return std::find(argv.begin(), argv.end(), sandbox.executable()) != argv.end();
        };
        for (int i = 0; i < 3000 && !shows_script(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(our_servers(sandbox), std::vector<pid_t>{ours->pid});

    voxen::stop_voxen();
    // An ended child that has not been waited for is still listed in /proc, but with an empty
    // command line, so this holds before the wait at the end.
    EXPECT_TRUE(browser::command_line_of(ours->pid).empty()) << "ours is stopped";
    for (pid_t pid : strangers) {
        EXPECT_FALSE(browser::command_line_of(pid).empty()) << "a stranger " << pid << " is left alone";
        ::kill(pid, SIGKILL);
        // Collects the killed child, so it does not stay behind as a zombie.
        process::wait_status(pid);
    }
    process::wait_status(ours->pid);
}

TEST(VoxenServer, StartsTheStandInWithItsKeyAndStopsIt) {
    VoxenSandbox sandbox;
    // A folder that exists with wider rights is narrowed: it holds the server's settings.
    std::filesystem::create_directories(sandbox.folder());
    ::chmod(sandbox.folder().c_str(), 0755);

    EXPECT_EQ(value_of("voxen_start_cmd"), nullptr);
    // No key was stored before, so the start itself has made this one.
    auto key = voxen::stored_key();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(value_of("voxen_info_cmd"), info(*key, true, sandbox.url()));

    auto running = our_servers(sandbox);
    ASSERT_EQ(running.size(), 1u);
    auto argv = browser::command_line_of(running.front());
    const std::vector<std::string> expected{sandbox.executable(), "--port", sandbox.port_text(), "--data-dir", sandbox.folder()};
    // Only the last five words are compared, as an interpreter may stand before them. The process
    // was found by these same words, so there are at least five. The key is not among them: it
    // goes through the environment, which other users cannot read as they can a command line.
    EXPECT_EQ(std::vector<std::string>(argv.end() - 5, argv.end()), expected);
    EXPECT_EQ(environment_entry(running.front(), "OV_VOXEN_KEY"), *key);
    struct stat folder {};
    ASSERT_EQ(::stat(sandbox.folder().c_str(), &folder), 0);
    // The mask keeps the set-id and sticky bits in the comparison, so exactly 0700 passes.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);

    // Already running: nothing new is started.
    EXPECT_EQ(value_of("voxen_start_cmd"), nullptr);
    // The same process id, not just the same number of servers: a restart would show here.
    EXPECT_EQ(our_servers(sandbox), running);

    voxen::stop_voxen();
    EXPECT_TRUE(our_servers(sandbox).empty());
    // The key outlives the server and is still given while nothing runs.
    EXPECT_EQ(value_of("voxen_info_cmd"), info(*key, false, sandbox.url()));
}

// A stopped process keeps its command line but cannot answer on its port. The second spawn must
// therefore not take it for a working server: it has to remove it and bring up a new one, seen by
// the different process id.
TEST(VoxenServer, AHungServerOfOursIsReplaced) {
    VoxenSandbox sandbox;
    ASSERT_TRUE(voxen::spawn_voxen().ok());
    auto first = our_servers(sandbox);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(support::stop_process(first.front()));
    auto again = voxen::spawn_voxen();
    ASSERT_TRUE(again.ok()) << again.error();
    auto second = our_servers(sandbox);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second.front(), first.front());
    EXPECT_EQ(voxen::port_state(), PortState::Ours);
}

// The fake handles SIGTERM by writing a line and carrying on, so only a kill can end it. The empty
// process list and the free port show the kill; the record shows that the polite signal came
// first.
TEST(VoxenServer, AServerIgnoringTheTerminateSignalIsKilled) {
    VoxenSandbox sandbox("stubborn");
    ASSERT_TRUE(voxen::spawn_voxen().ok());
    ASSERT_EQ(our_servers(sandbox).size(), 1u);
    voxen::stop_voxen();
    EXPECT_TRUE(our_servers(sandbox).empty());
    EXPECT_EQ(voxen::port_state(), PortState::Free);
    std::ifstream record(sandbox.record());
    std::string line;
    EXPECT_TRUE(std::getline(record, line) && line == "TERM") << "it was asked to end before it was killed";
}

// The fake opens its port after 3 s, longer than the start is willing to wait. The failed start
// does not kill it, so a user who asks again later finds it running.
TEST(VoxenServer, ASlowServerFailsTheStartAndIsThenReportedRunning) {
    VoxenSandbox sandbox("slow");
    EXPECT_EQ(error_of("voxen_start_cmd"), "the Voxen server did not come up");
    ASSERT_EQ(our_servers(sandbox).size(), 1u) << "it is left running";
    bool running = false;
    // Asks up to 300 times with 100 ms between, at least 30 s before giving up, which leaves room
    // for the 3 s delay on a busy machine.
    for (int i = 0; i < 300 && !running; ++i) {
        running = value_of("voxen_info_cmd")["running"] == true;
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(running);
}

TEST(VoxenServer, AStrangerOnThePortNeverGetsTheKey) {
    // One answers HTTP with a wrong proof, one accepts connections and never answers.
    fakes::FakeHttpServer wrong_proof;
    wrong_proof.on("/v1/hello", fakes::Reply::with(200, R"({"hmac": "00"})"));
    int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), size), 0);
    // Nothing ever calls accept: the kernel completes the connections from the backlog, so a
    // client gets through and then waits for an answer in vain. Bound to port 0, the socket is
    // given a free port, which getsockname reads back.
    ASSERT_EQ(::listen(silent, 16), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);

    for (int port : {wrong_proof.port(), static_cast<int>(ntohs(address.sin_port))}) {
        VoxenSandbox sandbox;
        // Declared after the sandbox, so it overrides the sandbox's port and is undone first. The
        // address is built by hand below because sandbox.url() still names the old port.
        support::ScopedEnv on_port("OV_VOXEN_PORT", std::to_string(port));
        const std::string url = "http://127.0.0.1:" + std::to_string(port);
        // With a stranger on the port the key is left blank, unlike the answer for a stopped
        // server on a free port.
        EXPECT_EQ(value_of("voxen_info_cmd"), info("", false, url)) << port;
        EXPECT_EQ(error_of("voxen_start_cmd"),
                  "port " + std::to_string(port) + " is used by another app. Free it, then open the Voxen tab again.");
        EXPECT_TRUE(our_servers(sandbox).empty());
        auto key = voxen::stored_key();
        ASSERT_TRUE(key.has_value());
        // The list keeps growing over both rounds, and each round has a new HOME and so a new key
        // to search for.
        for (const auto& request : wrong_proof.requests()) {
            EXPECT_EQ(request.path, "/v1/hello");
            EXPECT_EQ(request.query.find(*key), std::string::npos);
            EXPECT_EQ(request.body.find(*key), std::string::npos);
            for (const auto& [name, value] : request.headers) EXPECT_EQ(value.find(*key), std::string::npos) << name;
        }
    }
    // Without this, the loop above would also pass if no request had ever been made.
    EXPECT_FALSE(wrong_proof.requests().empty());
    ::close(silent);
}

TEST(VoxenServer, AMissingExecutableIsNamedAndInfoStillAnswers) {
    VoxenSandbox sandbox("");
    EXPECT_EQ(error_of("voxen_start_cmd"), "the Voxen server is missing from this build: " + sandbox.executable());
    auto answer = value_of("voxen_info_cmd");
    // "?" cannot equal the key in the answer, so a key that was not stored fails the comparison
    // instead of being read from an empty optional.
    EXPECT_EQ(answer, info(voxen::stored_key().value_or("?"), false, sandbox.url()));
}

TEST(VoxenServer, AnUnusableHomeStartsNothingAndCreatesNothing) {
    VoxenSandbox sandbox;
    support::TempDir cwd;
    const auto previous = std::filesystem::current_path();
    // A relative HOME would resolve against the working directory. Inside an empty folder,
    // anything created by mistake is easy to see.
    std::filesystem::current_path(cwd.path());
    // An empty HOME put before the folder's path would give this absolute one. It may already
    // exist on the machine, so only a change counts.
    const bool root_folder_existed = std::filesystem::exists("/Library/Application Support/Orvane/voxen");
    struct Case {
        std::optional<std::string> home;
        std::string error;
    };
    // The byte 0xff never occurs in UTF-8, so the last path is absolute but not text.
    for (const auto& c : {Case{std::nullopt, "no HOME: not set"}, Case{"", "no HOME: not set"},
                          Case{"relative/home", "no HOME: not an absolute path"},
                          Case{std::string("/tmp/\xff"), "no HOME: not valid text"}}) {
        support::ScopedEnv home("HOME", c.home);
        auto started = voxen::spawn_voxen();
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), c.error);
    }
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
    EXPECT_EQ(std::filesystem::exists("/Library/Application Support/Orvane/voxen"), root_folder_existed);
    EXPECT_FALSE(std::filesystem::exists(sandbox.folder()));
    // Goes back before the temporary folder, still the working directory, is removed.
    std::filesystem::current_path(previous);
}

// The folder has to exist before a server is started, so this failure leaves no process. The error
// names the whole folder, although it is its ancestor "Library" that is in the way.
TEST(VoxenServer, AFolderThatCannotBeCreatedIsNamed) {
    VoxenSandbox sandbox("sleep");
    std::ofstream(sandbox.home() / "Library") << "a file where a folder belongs";
    auto started = voxen::spawn_voxen();
    ASSERT_FALSE(started.ok());
    EXPECT_TRUE(started.error().starts_with("create " + sandbox.folder() + ": ")) << started.error();
    EXPECT_TRUE(our_servers(sandbox).empty());
}

}  // namespace
