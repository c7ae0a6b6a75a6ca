#pragma once
// Translating and detecting text for the page.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "client/routing.hpp"
#include "commands/call.hpp"

namespace commands {

struct TranslateReply {
    std::string text;
    // A language code, or "auto" when the route recognised none.
    std::string detected_src;
    // "ane", "local", or the online endpoint's label.
    std::string engine;

    friend bool operator==(const TranslateReply&, const TranslateReply&) = default;
};

void to_json(nlohmann::ordered_json& out, const TranslateReply& reply);

// How the page names the route that translated.
std::string engine_name(const client::Engine& engine);

// Translates `text` into `target` along the configured routes. A non-empty `model` replaces
// the configured model for this call only. Fails with "bad target '{target}'" before any work
// when the target is not a language code, else with the translation error's message.
void translate_cmd(Call call, std::string text, std::string target, std::optional<std::string> model);

// The detected language code of `text`, or "auto". Never fails.
void detect_lang_cmd(Call call, std::string text);

}  // namespace commands
