#pragma once
// Translating the texts of one request: each text on its own (never joined into one prompt), up
// to 4 of a request at once and 8 in the whole server, answers in input order, the whole request
// bounded in time. A failing route fails only its request.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.hpp"
#include "error/translate_error.hpp"

namespace compat_server {

// One translation along the routes; any thread, several at once.
using Route = std::function<error::Result<client::Translation>(std::string_view text, std::string_view to,
                                                               std::optional<std::string_view> from)>;

// client::translate_auto with the configuration read afresh, so an engine change applies at once.
Route default_route(std::chrono::milliseconds limit);

struct Translated {
    std::string text;
    // The source to report: the request's, else the route's, else the detector's, else "auto".
    std::string source;
};

struct Outcome {
    enum class Kind { Done, Failed, TimedOut } kind = Kind::Done;
    std::vector<Translated> texts;
    // The core's message of the first failure in input order.
    std::string message;
};

class Translator {
public:
    Translator(Route route, std::chrono::milliseconds limit, unsigned per_request = 4, unsigned overall = 8);

    // Translates all `texts` into `target` (our code) from `source` (our code, or nothing: detect).
    Outcome translate(const std::vector<std::string>& texts, const std::string& target,
                      const std::optional<std::string>& source);

    // Code points of every text translated since the server started.
    std::uint64_t characters() const { return characters_.load(); }

private:
    void acquire();
    void release();

    Route route_;
    std::chrono::milliseconds limit_;
    unsigned per_request_;
    unsigned overall_;
    std::mutex mutex_;
    std::condition_variable freed_;
    unsigned running_ = 0;
    std::atomic<std::uint64_t> characters_{0};
};

}  // namespace compat_server
