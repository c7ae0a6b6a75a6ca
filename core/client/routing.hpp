#pragma once
// One translation tried along the routes in their fixed order: the on-device helper (when
// enabled), the local chat-completions server, then (when online use is enabled) each usable
// online endpoint. `limit` shortens the on-device helper's wait below its own time limit; the chat
// requests are bounded by client::request_timeout(). No shared state: any thread may call it, several at once.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/client.hpp"
#include "config/config.hpp"
#include "error/translate_error.hpp"

namespace client {

// The route that produced a translation.
class Engine {
public:
    enum class Kind { NeuralEngine, Local, Online };

    static Engine NeuralEngine() { return Engine(Kind::NeuralEngine, {}); }
    static Engine Local() { return Engine(Kind::Local, {}); }
    static Engine Online(std::string label) { return Engine(Kind::Online, std::move(label)); }

    Kind kind() const { return kind_; }
    // The endpoint's label; empty for the other two routes.
    const std::string& label() const { return label_; }

    friend bool operator==(const Engine&, const Engine&) = default;

private:
    Engine(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}
    Kind kind_;
    std::string label_;
};

// The translation and its route, or one error: a missing on-device language pair wins over
// the local server's failure; an endpoint's own error is never returned.
error::Result<std::pair<Translation, Engine>> translate_auto(const config::Config& config, std::string_view text,
                                                             std::string_view to,
                                                             std::optional<std::string_view> from = std::nullopt,
                                                             std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace client
