/*
 * Runs the real application as a child process with a home and a work folder of its own, and talks
 * to it through files in the work folder. Page script, replaced scripts and shared servers are set
 * up first, because start() turns them into the child's environment. Afterwards commands are
 * appended to one file, while frame lines, the page's result and the output are polled from others
 * until a deadline. stop() ends the child and then the servers recognised by paths inside this
 * test's folders, and the destructor calls it as well.
 */
#include "e2e/running_app.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process/spawn.hpp"
#include "support/loopback.hpp"
#include "support/terminated_parts.hpp"
#include "util/file_io.hpp"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

// `until` asks `fn` once more after the deadline, so a condition that came true during the last
// pause still counts. `fn` must answer directly: a promise would count as true at once.
const char* const kPageHelpers = R"JS(
const $ = (id) => document.getElementById(id);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
const until = async (fn, ms) => {
  const end = Date.now() + ms;
  while (!fn() && Date.now() < end) await sleep(50);
  return Boolean(fn());
};
)JS";

bool have_display() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// A file that can't be read gives an empty string, so the polling methods can start before the
// application has created its files.
std::string read_text(const fs::path& path) {
    auto bytes = util::read_file(path);
    return bytes ? std::move(bytes).value() : std::string();
}

// Blocks until the program ends. The answer is its exit code, or -1 if it couldn't be started or
// was ended by a signal.
int run_program(const std::vector<std::string>& argv) {
    auto child = process::spawn(process::SpawnOptions{.argv = argv, .in = process::Stdio::inherit});
    if (!child) return -1;
    auto status = process::wait_status(child->pid);
    if (!status || !WIFEXITED(*status)) return -1;
    return WEXITSTATUS(*status);
}

namespace {

// Every process id under /proc, with `matches` deciding on its folder there.
template <class Match>
std::vector<pid_t> processes_where(Match matches) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes; this skips entries such as "self" and keeps
        // std::stoi from throwing on them.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (matches(entry.path())) found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

}  // namespace

// The condition is tried before the clock is looked at, so it runs at least once even with a zero
// timeout.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// One whole argument must equal `path`; a longer argument containing it doesn't match. A script is
// therefore found although the executable is its interpreter. A process that ends during the scan
// reads as empty and drops out.
std::vector<pid_t> processes_running(const std::string& path) {
    return processes_where([&path](const fs::path& process) {
        auto argv = support::terminated_parts(read_text(process / "cmdline"), '\0');
        return std::find(argv.begin(), argv.end(), path) != argv.end();
    });
}

// The kernel's link names the resolved file, so `executable` must be given without symbolic links
// in it.
std::vector<pid_t> processes_of(const fs::path& executable) {
    return processes_where([&executable](const fs::path& process) {
        std::error_code ec;
        return fs::read_symlink(process / "exe", ec) == executable;
    });
}

RunningApp::RunningApp(fs::path home, fs::path work) : home_(std::move(home)), work_(std::move(work)) {
    fs::create_directories(home_);
    fs::create_directories(work_);
    std::ofstream(work_ / "commands", std::ios::app).close();
    // The application restarts the page-translation server at start-up, stopping every server
    // of the same script. Through a resource root of its own and a free port, the servers of
    // this test stay apart from those of tests running beside it, and stop() can end them.
    std::error_code ec;
    // The error is dropped so that a second RunningApp on the same work folder can go on with the
    // link that is already there.
    fs::create_directory_symlink(fs::path(ORVANE_SOURCE_DIR) / "resources", work_ / "resources", ec);
    translate_port_ = support::free_loopback_port();
    voxen_port_ = support::free_loopback_port();
}

RunningApp::~RunningApp() {
    stop();
}

// The values are copied now, so `other` must have its final ports. OV_ROOT goes through
// extra_env_, which start() applies over its own default.
void RunningApp::share_servers_with(const RunningApp& other) {
    extra_env_["OV_ROOT"] = (other.work_ / "resources").string();
    translate_port_ = other.translate_port_;
    voxen_port_ = other.voxen_port_;
}

void RunningApp::set_page_script(const std::string& script) {
    std::ofstream(work_ / "page-script.js", std::ios::binary | std::ios::trunc) << script;
}

fs::path RunningApp::replace_scripts(const std::map<std::string, std::string>& scripts) {
    const fs::path source = fs::path(ORVANE_SOURCE_DIR) / "resources";
    const fs::path root = work_ / "resources";
    // At first this is the constructor's link to the source tree; remove_all deletes the link
    // itself and doesn't follow it. A real folder then takes its place.
    fs::remove_all(root);
    fs::create_directories(root / "scripts");
    for (const auto& entry : fs::directory_iterator(source)) {
        if (entry.path().filename() == "scripts") continue;
        fs::create_symlink(entry.path(), root / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(source / "scripts")) {
        // A replaced script must not be linked first: the write below would go through the link
        // and overwrite the file in the source tree.
        if (scripts.count(entry.path().filename().string()) == 0) {
            fs::create_symlink(entry.path(), root / "scripts" / entry.path().filename());
        }
    }
    for (const auto& [name, text] : scripts) {
        std::ofstream(root / "scripts" / name, std::ios::binary | std::ios::trunc) << text;
        fs::permissions(root / "scripts" / name, fs::perms::owner_all);
    }
    return root / "scripts";
}

// pid_ holds a single child, so a running one must be stopped before the next start. The command
// file and the output log carry over from run to run.
void RunningApp::start() {
    // Results of an earlier run would otherwise satisfy frame_lines() and page_result() at once.
    fs::remove(work_ / "frames.log");
    fs::remove(work_ / "page-result.jsonl");

    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        // Only the first '=' separates, so "A=b=c" gives A the value "b=c".
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env.erase("OV_CONFIG");
    // These variables take precedence over LANG, so an inherited one would hide the test's locale.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.erase(name);
    env["LANG"] = locale_;
    env["HOME"] = home_.string();
    env["XDG_CONFIG_HOME"] = (home_ / ".config").string();
    env["XDG_DATA_HOME"] = (home_ / ".local/share").string();
    env["XDG_CACHE_HOME"] = (home_ / ".cache").string();
    env["OV_TEST_CMDS"] = (work_ / "commands").string();
    env["OV_TEST_FRAME_LOG"] = (work_ / "frames.log").string();
    env["OV_ROOT"] = (work_ / "resources").string();
    env["OV_TEST_TRANSLATE_PORT"] = std::to_string(translate_port_);
    env["OV_UPDATE_FEED"] = "http://127.0.0.1:" + std::to_string(support::free_loopback_port()) + "/latest.json";
    // Applied after the defaults above so that a test's own value wins; the port and page script
    // settings below still override it.
    for (const auto& [name, value] : extra_env_) env[name] = value;
    // Each test's Voxen server on a port of its own, unless the test drives the Voxen tab.
    if (voxen_port_ == 8768) {
        env.erase("OV_VOXEN_PORT");
    } else {
        env["OV_VOXEN_PORT"] = std::to_string(voxen_port_);
    }
    if (fs::exists(work_ / "page-script.js")) {
        env["OV_TEST_PAGE_SCRIPT"] = (work_ / "page-script.js").string();
        env["OV_TEST_PAGE_RESULT"] = (work_ / "page-result.jsonl").string();
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once `entries` is complete, since a growing vector moves its strings
    // and would leave them dangling.
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = program_.empty() ? (fs::path(ORVANE_BIN_DIR) / "orvane").string() : program_.string();
    std::string log = (work_ / "output.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Standard error shares the descriptor opened just before, so both streams append to one log
    // in the order written.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {program.data(), nullptr};
    // posix_spawn returns an error number and may leave the pid undefined, so -1 marks that there
    // is no child.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

// Returns the raw wait status, to be read with WIFEXITED and the like, or -1 without a child. It
// can be called again, as the destructor does.
int RunningApp::stop() {
    int status = end_app();
    const std::string server = (work_ / "resources/browser/translate_server.py").string();
    for (pid_t pid : processes_running(server)) ::kill(pid, SIGTERM);
    // Gives the servers up to five seconds (50 times 100 ms) to go.
    for (int i = 0; i < 50 && !processes_running(server).empty(); ++i) std::this_thread::sleep_for(100ms);
    // A Voxen server outlives an application that was killed rather than quit.
    const std::string voxen_data = (home_ / "Library/Application Support/Orvane/voxen").string();
    for (pid_t pid : processes_running(voxen_data)) ::kill(pid, SIGKILL);
    return status;
}

int RunningApp::end_app() {
    // The guard matters: kill() with -1 would signal every process the user may signal, and with 0
    // the test's own group.
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        // WNOHANG answers 0 while the child still runs. After ten seconds of that, SIGKILL
        // follows, and the blocking wait collects the child.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        std::this_thread::sleep_for(100ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

// Sends no signal at first: the application is expected to quit by itself. Unlike stop() it gives
// the decoded exit code; -1 stands for no child, an end by signal or a timeout. The servers are
// left to stop().
int RunningApp::stop_waiting(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(100ms);
    }
    end_app();
    return -1;
}

void RunningApp::send_signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

void RunningApp::command(const std::string& line) {
    std::ofstream(work_ / "commands", std::ios::binary | std::ios::app) << line << "\n";
}

void RunningApp::truncate_commands() {
    std::ofstream(work_ / "commands", std::ios::binary | std::ios::trunc).close();
}

// Returns every line so far, which may be fewer than `count` after the timeout, so callers check
// the size. A count of 0 returns at once with the present lines.
std::vector<std::string> RunningApp::frame_lines(std::size_t count, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto lines = support::terminated_parts(read_text(work_ / "frames.log"), '\n');
        if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
        std::this_thread::sleep_for(50ms);
    }
}

std::optional<nlohmann::json> RunningApp::page_result(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = read_text(work_ / "page-result.jsonl");
        auto end = text.find('\n');
        // Waiting for the newline avoids parsing a half-written result. With exceptions off,
        // malformed text gives a discarded value rather than nullopt.
        if (end != std::string::npos) return nlohmann::json::parse(text.substr(0, end), nullptr, false);
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

fs::path RunningApp::keep_window_picture(const std::string& file_name) {
    const std::size_t before = frame_lines(0, 0ms).size();
    command("frame");
    // With 3 lines logged before the command, this waits for a fourth, so the position used is not
    // an older one.
    auto lines = frame_lines(before + 1);
    double x, y, w, h;
    if (lines.size() <= before || std::sscanf(lines.back().c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h) != 4) return {};
    fs::path artifacts = fs::path(ORVANE_BIN_DIR).parent_path() / "test-artifacts";
    fs::create_directories(artifacts);
    fs::path picture = artifacts / file_name;
    // A picture left from an earlier run must not pass for the new one.
    fs::remove(picture);
    // The grab waits until the window shows more than its flat background: the page has drawn.
    int status = run_program({(fs::path(ORVANE_BIN_DIR) / "screen-grab").string(), "--wait", "20", picture.string(),
                              std::to_string(int(x)), std::to_string(int(y)), std::to_string(int(w)),
                              std::to_string(int(h))});
    return status == 0 ? picture : fs::path();
}

fs::path RunningApp::window_json() const {
    return home_ / ".config" / "com.orvane.app" / "window.json";
}

std::string RunningApp::output() const {
    return read_text(work_ / "output.log");
}

}  // namespace e2e
