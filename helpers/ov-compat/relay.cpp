#include "relay.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "account/keychain.hpp"
#include "relay_task.hpp"
#include "http/client.hpp"
#include "util/env.hpp"
#include "util/file_io.hpp"
#include "util/json_guard.hpp"
#include "util/percent_encode.hpp"
#include "util/test_switch.hpp"

namespace compat_server {

namespace {

using json = nlohmann::ordered_json;

std::string to_base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

// The relay's public address as it may be shown to the user and put in front of paths: an
// http(s) address of printable characters, of a sensible length.
bool usable_public_base(const std::string& text) {
    if (text.size() > 2048 || !(text.starts_with("https://") || text.starts_with("http://"))) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// What the crash handler writes, prepared while nothing has gone wrong: a handler may only
// call functions that are safe in a signal handler, so nothing is built or allocated there.
struct CrashNote {
    char temporary[4096] = {};
    char path[4096] = {};
    char text[64] = {};
    std::size_t length = 0;
};
CrashNote g_crash_note;

extern "C" void leave_stopped_and_end(int signal) {
    int fd = ::open(g_crash_note.temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        bool whole = ::write(fd, g_crash_note.text, g_crash_note.length) == static_cast<ssize_t>(g_crash_note.length);
        ::close(fd);
        if (whole) ::rename(g_crash_note.temporary, g_crash_note.path);
    }
    // The handler was reset on entry: the signal now ends the process as it would have.
    ::raise(signal);
}

// A server that crashes would otherwise leave "online" behind for a relay it no longer serves.
void leave_stopped_on_crash(const std::filesystem::path& state_file) {
    const std::string path = state_file.string();
    const std::string temporary = path + ".crash-" + std::to_string(::getpid());
    const std::string text = json{{"state", "stopped"}}.dump();
    if (temporary.size() >= sizeof g_crash_note.temporary || text.size() > sizeof g_crash_note.text) return;
    std::copy(path.begin(), path.end(), g_crash_note.path);
    std::copy(temporary.begin(), temporary.end(), g_crash_note.temporary);
    std::copy(text.begin(), text.end(), g_crash_note.text);
    g_crash_note.length = text.size();
    struct sigaction action {};
    action.sa_handler = leave_stopped_and_end;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

std::optional<std::string> keyring_access_token() { return account::keychain_get(account::kAccessTokenItem); }

std::string relay_base() {
    if (auto base = util::test_switch("OV_RELAY_BASE")) return *base;
    return ORVANE_RELAY_BASE;
}

std::filesystem::path relay_state_path() {
    std::filesystem::path home = util::home_or_tmp();
    if (!home.is_absolute()) home = "/tmp";
    return home / ".config/orvane/relay.json";
}

Relay::Relay(Api& api, std::string base, std::filesystem::path state_file, TokenSource token)
    : api_(api), base_(std::move(base)), state_file_(std::move(state_file)), token_(std::move(token)) {
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

Relay::~Relay() { stop(); }

void Relay::start() {
    leave_stopped_on_crash(state_file_);
    write_state("starting");
    thread_ = std::thread([this] { run(); });
}

void Relay::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    write_state("stopped");
    if (thread_.joinable()) thread_.detach();
}

void Relay::write_state(const std::string& state, const std::string& public_base) {
    // Once "stopped" is written, a state the relay thread was still about to write must not
    // replace it: the server is ending.
    std::lock_guard lock(file_mutex_);
    if (written_state_ == "stopped") return;
    // Readers watch the file; one that is rewritten with what it held would tell them nothing.
    if (state == written_state_ && public_base == written_public_base_) return;
    written_state_ = state;
    written_public_base_ = public_base;
    // The pid lets a reader check that the server that wrote the state still runs.
    json file{{"state", state}, {"pid", ::getpid()}};
    if (!public_base.empty()) file["public_base"] = public_base;
    std::error_code ec;
    std::filesystem::create_directories(state_file_.parent_path(), ec);
    static_cast<void>(util::replace_file(state_file_, file.dump(), 0600));
}

bool Relay::pause(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, wait, [this] { return stopping_; });
}

std::optional<std::string> Relay::next_task(const std::string& token, bool& token_accepted) {
    http::Request poll;
    poll.url = base_ + "/v1/next";
    poll.bearer = token;
    poll.timeout = std::chrono::seconds(65);
    int status = 0;
    std::size_t received = 0;
    std::string text;
    bool too_large = false;
    http::StreamReceiver receiver{
        .on_head = [&status](const http::Response& head) {
            status = head.status;
            return true;
        },
        .on_chunk = [&](std::string_view chunk) {
            // A reply larger than any task is dropped at the limit, unread.
            if (received + chunk.size() > kMaxRelayTask) {
                too_large = true;
                return false;
            }
            received += chunk.size();
            if (status == 200) text.append(chunk);
            return true;
        },
    };
    token_accepted = true;
    auto next = http::send_streaming(poll, receiver);
    if (!next && !too_large) return std::nullopt;
    if (status == 401 || status == 403) {
        token_accepted = false;
        return std::nullopt;
    }
    if (status == 204) return std::string();
    if (status != 200) return std::nullopt;
    if (too_large) {
        std::fprintf(stderr, "ov-compat: a relay task larger than 1 MiB was skipped\n");
        return std::string();
    }
    return text;
}

bool Relay::answer(const std::string& token, const std::string& id, const ApiReply& reply) {
    json headers = json::object();
    for (const auto& [name, value] : reply.headers) headers[name] = value;
    if (!reply.content_type.empty()) headers["Content-Type"] = reply.content_type;
    http::Request answer;
    answer.method = http::Method::Post;
    answer.url = base_ + "/v1/reply/" + util::percent_encode(id);
    answer.bearer = token;
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = json{{"status", reply.status}, {"headers", headers}, {"body", to_base64(reply.body)}}.dump();
    answer.timeout = std::chrono::seconds(30);
    return http::send(answer).ok();
}

ApiReply Relay::handle_caught(const ApiRequest& request) {
    // The HTTP listener's library turns an exception in a handler into a 500; this thread has
    // no such guard around it, and an exception leaving it would end the whole server.
    try {
        return api_.handle(request);
    } catch (const std::exception&) {
        return ApiReply{500, {}, R"({"message":"the request could not be served"})"};
    }
}

PollOutcome Relay::serve_task(const std::string& token, const std::string& text) {
    // What a task holds comes from outside: a task that cannot be served is answered with an
    // error when it names an id to answer, and skipped either way.
    RelayTask task = read_relay_task(text);
    if (task.id.empty()) {
        std::fprintf(stderr, "ov-compat: a relay task was skipped: %s\n", task.problem.c_str());
        return PollOutcome::Nothing;
    }
    ApiReply reply;
    if (!task.problem.empty()) {
        std::fprintf(stderr, "ov-compat: a relay task was refused: %s\n", task.problem.c_str());
        reply = ApiReply{400, {}, json{{"message", "bad relay task: " + task.problem}}.dump()};
    } else if (task.body_too_large) {
        reply = api_.too_large(task.request);
    } else {
        reply = handle_caught(task.request);
    }
    return answer(token, task.id, reply) ? PollOutcome::Task : PollOutcome::Failed;
}

Relay::PollEnd Relay::serve_online(const std::string& token) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return PollEnd::Stopping;
        }
        const auto asked = std::chrono::steady_clock::now();
        bool accepted = true;
        auto text = next_task(token, accepted);
        const auto took = std::chrono::steady_clock::now() - asked;
        if (!text && !accepted) return PollEnd::TokenRefused;
        PollOutcome outcome = !text ? PollOutcome::Failed : text->empty() ? PollOutcome::Nothing : serve_task(token, *text);
        const auto wait = pacing_.after(outcome, took);
        // The relay works as it should: if it fails later, reconnecting starts from its first pause.
        if (wait == std::chrono::milliseconds(0)) reconnect_pause_ = std::chrono::seconds(1);
        if (wait > std::chrono::milliseconds(0) && !pause(wait)) return PollEnd::Stopping;
        if (outcome == PollOutcome::Failed) return PollEnd::Failed;
    }
}

void Relay::run() {
    auto wait_more = [&] {
        bool go_on = pause(reconnect_pause_);
        reconnect_pause_ = std::min(reconnect_pause_ * 2, std::chrono::seconds(60));
        return go_on;
    };
    for (;;) {
        auto token = token_();
        if (!token) {
            write_state("signed_out");
            if (!wait_more()) return;
            continue;
        }
        http::Request connect;
        connect.method = http::Method::Post;
        connect.url = base_ + "/v1/connect";
        connect.bearer = *token;
        connect.timeout = std::chrono::seconds(15);
        connect.max_body = 64 * 1024;
        auto answer = http::send(connect);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        if (answer && (answer->status == 401 || answer->status == 403)) {
            write_state("signed_out");
            if (!wait_more()) return;
            continue;
        }
        std::string public_base;
        if (answer && answer->status == 200) {
            auto body = util::parse_untrusted_json(answer->body);
            if (body && body->is_object()) {
                auto given = body->find("public_base");
                if (given != body->end() && given->is_string() && usable_public_base(given->get<std::string>()))
                    public_base = given->get<std::string>();
            }
        }
        if (public_base.empty()) {
            write_state("reconnecting");
            if (!wait_more()) return;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            write_state("online", public_base);
        }
        switch (serve_online(*token)) {
        case PollEnd::Stopping:
            return;
        case PollEnd::TokenRefused: {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
            }
            write_state("signed_out");
            if (!wait_more()) return;
            break;
        }
        case PollEnd::Failed:
            // serve_online has paused already; the next connect tells what the state is.
            break;
        }
    }
}

}  // namespace compat_server
