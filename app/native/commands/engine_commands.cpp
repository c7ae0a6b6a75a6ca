/*
 * Answers the page's questions about the translation route and stores its choices. Each body loads
 * the configuration afresh, so a change saved by one command is seen by the next; writes go
 * through update_config, which serialises them. Queries that must not fail pass a second function
 * to blocking, which supplies a substitute answer in place of the error text.
 */
#include "commands/engine_commands.hpp"

#include "ane/ane.hpp"
#include "client/client.hpp"
#include "commands/config_update.hpp"
#include "config/config.hpp"
#include "process/process.hpp"
#include "util/text.hpp"

namespace commands {

namespace {

using Strings = std::vector<std::string>;

// Reduces the typed error to its message, because a command's failure reaches the page as plain
// text.
util::Result<void, std::string> message_of(const error::Result<void>& saved) {
    if (!saved) return util::err(saved.error().message());
    return {};
}

// The helper's "languages" answer: a JSON array of codes, whatever its exit status.
Strings helper_languages() {
    auto helper = ane::helper_path(config::Config::load().ane);
    if (!helper) return {};
    auto ran = process::run({*helper, {"languages"}, std::nullopt});
    if (!ran) return {};
    Strings codes;
    try {
        auto value = nlohmann::json::parse(ran->out);
        if (!value.is_array()) return {};
        for (const auto& code : value) {
            // One entry that is not a string discards the whole answer, so the page never gets a
            // partial list.
            if (!code.is_string()) return {};
            codes.push_back(code.get<std::string>());
        }
    } catch (const nlohmann::json::exception&) {
        return {};
    }
    // The helper reports Norwegian Bokmål; the page and the name table know Norwegian as "no".
    for (auto& code : codes) {
        // For example, ["en","nb"] becomes ["en","no"].
        if (code == "nb") code = "no";
    }
    return codes;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const EngineStatus& status) {
    out = {{"available", status.available}, {"ane", status.ane}};
}

const Strings& fixed_targets() {
    static const Strings targets = {"zh", "en", "fr", "pt", "es", "ja", "tr", "ru", "ar", "ko",
                                    "th", "it", "de", "vi", "ms", "id", "tl", "hi", "zh-tw", "pl",
                                    "cs", "nl", "km", "my", "fa", "gu", "ur", "te", "mr", "he",
                                    "bn", "ta", "uk", "bo", "kk", "mn", "ug", "yue"};
    return targets;
}

void engine_languages_cmd(Call call, bool ane) {
    // The fixed list needs no file or process, so it is answered directly without the blocking
    // pool.
    if (!ane) return call.ok(fixed_targets());
    call.blocking(helper_languages, [](const std::string&) { return Strings{}; });
}

void set_engine_cmd(Call call, bool ane) {
    call.blocking([ane] { return message_of(update_config([ane](config::Config& c) { c.ane.enabled = ane; })); });
}

void engine_status_cmd(Call call) {
    call.blocking(
        [] {
            auto config = config::Config::load();
            // The two flags are independent: a route that is switched on can still have no helper,
            // and a helper can be found while the route is off.
            return EngineStatus{ane::helper_path(config.ane).has_value(), config.ane.enabled};
        },
        [](const std::string&) { return EngineStatus{}; });
}

void get_backend_cmd(Call call) {
    call.blocking([] { return backend_of(config::Config::load()); },
                  [](const std::string&) { return backend_of(config::Config::defaults()); });
}

void set_backend_cmd(Call call, Backend backend) {
    call.blocking([backend = std::move(backend)] {
        return message_of(update_config([&](config::Config& c) {
            std::string base_url(util::trim(backend.base_url));
            std::string model(util::trim(backend.model));
            // Blank fields are treated differently: with address "  ", key "" and model " m ", the
            // stored address stays, the key is cleared and the model becomes "m".
            if (!base_url.empty()) c.base_url = std::move(base_url);
            c.api_key = std::string(util::trim(backend.api_key));
            if (!model.empty()) c.model = std::move(model);
        }));
    });
}

void default_model_cmd(Call call) {
    call.blocking([] { return config::Config::load().model; }, [](const std::string&) { return std::string(); });
}

void list_models_cmd(Call call) {
    call.blocking([]() -> util::Result<Strings, std::string> {
        auto models = client::list_models(config::Config::load());
        if (!models) return util::err(models.error().message());
        // An empty list from the server is a success, distinct from the request failing.
        return std::move(models).value();
    });
}

void server_status_cmd(Call call) {
    call.blocking([] { return client::server_online(config::Config::load()); },
                  [](const std::string&) { return false; });
}

}  // namespace commands
