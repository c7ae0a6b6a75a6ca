#pragma once
// The client of an OpenAI-compatible chat-completions server: the local model server, or an
// online endpoint when the routing hands over a configuration that points at one.
//
// All three requests are blocking and use only `base_url`, `api_key` and `model` of the
// configuration. They go through the process-wide HTTP client (http/client.hpp), so any
// thread may call them, several at once. Each request is bounded by `request_timeout()`.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "error/translate_error.hpp"

namespace client {

struct Translation {
    std::string text;
    // The source language as the route reported it, or "auto" when unknown.
    std::string src = "auto";
    friend bool operator==(const Translation&, const Translation&) = default;
};

struct ChatMessage {
    std::string role = "user";
    std::string content;
};

// The request body; the fields' order is the order of the JSON keys.
struct ChatRequest {
    std::string model;
    std::vector<ChatMessage> messages;
    float temperature = 0.2f;
    std::uint32_t max_tokens = 1024;
};

// Compact JSON with the keys in field order; `temperature` is written in its shortest form
// (0.2, not 0.20000000298023224).
std::string to_json(const ChatRequest& request);

// Translates `text` into `to`. A blank text answers an empty translation without a request.
// Fails with Unreachable (no reply in time), ModelNotServed (404, 422) or BadResponse.
error::Result<Translation> translate(const config::Config& config, std::string_view text, std::string_view to,
                                     std::optional<std::string_view> from = std::nullopt);

// The ids of the server's models, in its order. Fails with Unreachable or BadResponse.
error::Result<std::vector<std::string>> list_models(const config::Config& config);

// True when the server answers its model list with a 2xx status. Never fails.
bool server_online(const config::Config& config);

// The model's answer cleaned into a translation: cut at the first stop marker, trimmed, and
// read as the JSON object the prompt asks for when it holds one.
Translation parse_output(std::string_view answer);

// A translation when `text` is a JSON object whose `text` member is a string.
std::optional<Translation> try_json(std::string_view text);

// The bound of every request: 60 seconds unless a test or benchmark shortened it.
std::chrono::milliseconds request_timeout();

// Replaces the bound for the whole process while it lives. For tests and benchmarks, which
// must not wait a minute for a server that never answers.
class ScopedRequestTimeout {
public:
    explicit ScopedRequestTimeout(std::chrono::milliseconds timeout);
    ~ScopedRequestTimeout();
    ScopedRequestTimeout(const ScopedRequestTimeout&) = delete;
    ScopedRequestTimeout& operator=(const ScopedRequestTimeout&) = delete;

private:
    std::chrono::milliseconds previous_;
};

}  // namespace client
