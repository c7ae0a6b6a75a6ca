#pragma once
// Choosing the translation route: the on-device helper switch, the local server's settings,
// its models and whether it answers.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/backend.hpp"
#include "commands/call.hpp"

namespace commands {

struct EngineStatus {
    // The on-device helper was found.
    bool available = false;
    // The on-device route is switched on in the configuration.
    bool ane = false;

    friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};

void to_json(nlohmann::ordered_json& out, const EngineStatus& status);

// The targets offered when the on-device route is off, in the page's order.
const std::vector<std::string>& fixed_targets();

// With `ane` false the fixed targets; with `ane` true the helper's own list ("nb" shown as
// "no"), or an empty list when the helper is missing or does not answer a list. Never fails.
void engine_languages_cmd(Call call, bool ane);

// Switches the on-device route in config.toml. Fails with the save's message.
void set_engine_cmd(Call call, bool ane);

// Whether the helper is found, and whether the route is on. Never fails.
void engine_status_cmd(Call call);

// The local server's address, key and model from the configuration. Never fails.
void get_backend_cmd(Call call);

// Stores the trimmed values: an empty address or model keeps the stored one; the key is
// always replaced. Fails with the save's message.
void set_backend_cmd(Call call, Backend backend);

// The configured model. Never fails.
void default_model_cmd(Call call);

// The local server's model ids, in its order. Fails with the request's message.
void list_models_cmd(Call call);

// Whether the local server answers. Never fails.
void server_status_cmd(Call call);

}  // namespace commands
