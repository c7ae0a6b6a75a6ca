#pragma once
// Remote access: a thread that keeps a connection to the relay and serves the requests it
// carries through the same Api (same key checks), writing its state to relay.json (0600):
// "starting", "signed_out" (no access token), "reconnecting" (relay out of reach; retried after
// 1 s, doubling up to 60 s, the token read again each time), "online" with "public_base", and
// "stopped" when the server ends (also when it crashes), each with the server's "pid". The file
// is written only when the state changes. Polls are paced (poll_pacing.hpp); a poll that fails
// is followed, after its pause, by a new connect, whose outcome decides the state. Neither a
// new connect nor anything but a task or a poll the relay held resets the pauses, so a relay
// that accepts us and then fails or refuses every poll is asked less and less often.
//
// Our side of the relay's exchange: POST {base}/v1/connect with the bearer token → 200
// {"public_base"} (401/403: signed out); then long polls GET {base}/v1/next (204: nothing; 200:
// {"id", "method", "path", "headers", "body" in base64}), each answered by POST
// {base}/v1/reply/{id} with {"status", "headers", "body" in base64}. The token goes nowhere else.
// A task is outside input (relay_task.hpp): one that cannot be served is answered 400 when it
// names an id, and skipped; a poll reply over 1 MiB is dropped unread.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "api.hpp"
#include "poll_pacing.hpp"

namespace compat_server {

using TokenSource = std::function<std::optional<std::string>()>;

// The account's access token from the process's keyring store, or nothing (no store, no item,
// a locked or absent keyring).
std::optional<std::string> keyring_access_token();

// The relay's base address: the build's, or the test switch OV_RELAY_BASE.
std::string relay_base();

// relay.json beside settings.json, always an absolute path.
std::filesystem::path relay_state_path();

class Relay {
public:
    Relay(Api& api, std::string base, std::filesystem::path state_file, TokenSource token);
    ~Relay();

    // Also makes a crash of the process leave the file "stopped".
    void start();
    // Ends the thread's waits and leaves the file without "online" or "public_base". The thread
    // itself may still sit in a long poll; it is detached and dies with the process.
    void stop();

private:
    enum class PollEnd { Stopping, TokenRefused, Failed };

    void run();
    void write_state(const std::string& state, const std::string& public_base = {});
    bool pause(std::chrono::milliseconds wait);
    // Serves tasks until stopping, the relay refuses the token, or a poll fails (then returns
    // after the pause the pacing gives).
    PollEnd serve_online(const std::string& token);
    // Serves one task the relay handed out and posts its reply; what came of it for the pacing.
    PollOutcome serve_task(const std::string& token, const std::string& text);
    // The next task's text; "" when there is none to serve (the relay had nothing, or handed
    // out more than a task can be); nothing when the relay failed, with `token_accepted` false
    // when it refused the token.
    std::optional<std::string> next_task(const std::string& token, bool& token_accepted);
    // Api::handle, with an exception answered 500.
    ApiReply handle_caught(const ApiRequest& request);
    // Posts the reply to task `id`; false when the relay could not be reached.
    bool answer(const std::string& token, const std::string& id, const ApiReply& reply);

    Api& api_;
    std::string base_;
    std::filesystem::path state_file_;
    TokenSource token_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // Used by the relay thread alone.
    PollPacing pacing_;
    std::chrono::seconds reconnect_pause_{1};
    std::mutex file_mutex_;
    std::string written_state_;
    std::string written_public_base_;
    std::thread thread_;
};

}  // namespace compat_server
