/*
 * Makes the API reachable through a relay by outgoing requests alone: a background thread connects
 * with the account's token, polls for tasks, runs them through the Api and posts the results back.
 * `run` owns the connection cycle and its back-off, `serve_online` the exchange of tasks while
 * connected. Progress is published in a small state file. `mutex_` guards `stopping_`, which the
 * loops check between steps, and `wake_` cuts a pause short.
 */
#include "relay.hpp"

#include <sodium.h>

#include <algorithm>

#include "account/keychain.hpp"
#include "http/client.hpp"
#include "util/env.hpp"
#include "util/file_io.hpp"
#include "util/test_switch.hpp"

namespace compat_server {

namespace {

using json = nlohmann::ordered_json;

std::string to_base64(std::string_view bytes) {
    // The length counts a terminating NUL: 3 bytes need 4 characters, so 5 are reserved.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

std::optional<std::string> from_base64(std::string_view text) {
    // Decoded data is never longer than its text, so this size is enough; `length` gives the real
    // one. No end pointer or ignore set is passed, so stray characters, line breaks included, make
    // the decoding fail.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

enum class Connect { Online, SignedOut, Unreachable };

}  // namespace

std::optional<std::string> keyring_access_token() { return account::keychain_get(account::kAccessTokenItem); }

std::string relay_base() {
    if (auto base = util::test_switch("OV_RELAY_BASE")) return *base;
    return ORVANE_RELAY_BASE;
}

std::filesystem::path relay_state_path() {
    std::filesystem::path home = util::home_or_tmp();
    // A relative HOME would make the file's place depend on the working directory.
    if (!home.is_absolute()) home = "/tmp";
    return home / ".config/orvane/relay.json";
}

// Trailing slashes go, because the paths appended later begin with one.
Relay::Relay(Api& api, std::string base, std::filesystem::path state_file, TokenSource token)
    : api_(api), base_(std::move(base)), state_file_(std::move(state_file)), token_(std::move(token)) {
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

Relay::~Relay() { stop(); }

void Relay::start() {
    // Written before the thread exists, so it cannot overwrite a state the thread reports.
    write_state("starting");
    thread_ = std::thread([this] { run(); });
}

void Relay::stop() {
    {
        // Setting the flag under the mutex keeps a thread entering `pause` from missing the
        // wake-up. The first call does the work; later ones, such as the destructor's after an
        // explicit stop, return here.
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    write_state("stopped");
    if (thread_.joinable()) thread_.detach();
}

void Relay::write_state(const std::string& state, const std::string& public_base) {
    json file{{"state", state}};
    if (!public_base.empty()) file["public_base"] = public_base;
    std::error_code ec;
    std::filesystem::create_directories(state_file_.parent_path(), ec);
    // Best effort: a failure to write the state is ignored.
    static_cast<void>(util::replace_file(state_file_, file.dump(), 0600));
}

// True when the whole wait passed, false as soon as stopping; the predicate also covers spurious
// wake-ups and a stop that came before the wait.
bool Relay::pause(std::chrono::seconds wait) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, wait, [this] { return stopping_; });
}

bool Relay::serve_online(const std::string& token) {
    // Serves until the relay fails or stopping; false when the relay refused the token.
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return true;
        }
        http::Request poll;
        poll.url = base_ + "/v1/next";
        poll.bearer = token;
        poll.timeout = std::chrono::seconds(65);
        auto next = http::send(poll);
        if (!next) return true;
        if (next->status == 401 || next->status == 403) return false;
        if (next->status == 204) continue;
        if (next->status != 200) return true;
        // With exceptions off, malformed JSON yields a discarded value, which is no object.
        // Without an id there is nothing to reply to, so the task is dropped.
        auto task = nlohmann::json::parse(next->body, nullptr, false);
        if (!task.is_object() || !task.contains("id")) continue;
        // A string id is used without its quotes; any other is written as JSON, so the number 7
        // becomes `7`.
        std::string id = task["id"].is_string() ? task["id"].get<std::string>() : task["id"].dump();
        ApiRequest request;
        request.via_relay = true;
        request.method = task.value("method", "GET");
        std::string target = task.value("path", "/");
        auto mark = target.find('?');
        request.path = target.substr(0, mark);
        if (mark != std::string::npos) request.query = target.substr(mark + 1);
        if (auto headers = task.find("headers"); headers != task.end() && headers->is_object()) {
            for (const auto& [name, value] : headers->items()) {
                if (value.is_string()) request.headers.emplace_back(name, value.get<std::string>());
            }
        }
        ApiReply reply;
        auto body = from_base64(task.value("body", ""));
        // Undecodable text gets a 400; text that decodes to more than `kMaxBody` bytes gets the
        // API's own refusal. Neither reaches `handle`.
        if (!body || body->size() > kMaxBody) {
            reply = body ? api_.too_large(request) : ApiReply{400, {}, R"({"message":"bad relay body"})"};
        } else {
            request.body = std::move(*body);
            reply = api_.handle(request);
        }
        json headers = json::object();
        for (const auto& [name, value] : reply.headers) headers[name] = value;
        if (!reply.content_type.empty()) headers["Content-Type"] = reply.content_type;
        http::Request answer;
        answer.method = http::Method::Post;
        answer.url = base_ + "/v1/reply/" + id;
        answer.bearer = token;
        answer.headers = {{"Content-Type", "application/json"}};
        answer.body = json{{"status", reply.status}, {"headers", headers}, {"body", to_base64(reply.body)}}.dump();
        answer.timeout = std::chrono::seconds(30);
        if (!http::send(answer)) return true;
    }
}

void Relay::run() {
    std::chrono::seconds backoff{1};
    // Waits the current back-off, then doubles it: 1, 2, 4, 8, 16, 32, then 60 seconds. False
    // means stop.
    auto wait_more = [&] {
        bool go_on = pause(backoff);
        backoff = std::min(backoff * 2, std::chrono::seconds(60));
        return go_on;
    };
    for (;;) {
        // Asked for anew each round, so a sign-in or a replaced token is picked up after the next
        // pause.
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
            auto body = nlohmann::json::parse(answer->body, nullptr, false);
            if (body.is_object() && body.contains("public_base") && body["public_base"].is_string())
                public_base = body["public_base"].get<std::string>();
        }
        // Covers a failed request, an unexpected status and a reply with no usable `public_base`.
        if (public_base.empty()) {
            write_state("reconnecting");
            if (!wait_more()) return;
            continue;
        }
        backoff = std::chrono::seconds(1);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // Written while holding the mutex, so that `stop` cannot slip in between the check and
            // the write and have its "stopped" replaced by "online".
            write_state("online", public_base);
        }
        bool accepted = serve_online(*token);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        write_state(accepted ? "reconnecting" : "signed_out");
        if (!wait_more()) return;
    }
}

}  // namespace compat_server
