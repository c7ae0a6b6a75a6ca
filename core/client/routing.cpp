#include "client/routing.hpp"

#include "account/base.hpp"
#include "account/keychain.hpp"
#include "ane/ane.hpp"
#include "util/text.hpp"

namespace client {

namespace {

// The key to send to an endpoint, or nothing when the endpoint cannot be used: the token
// reference is resolved only for the account's own addresses, so the token never reaches an
// address the user typed. The keyring is asked only then.
std::optional<std::string> key_for(const config::Endpoint& endpoint) {
    if (endpoint.api_key != account::kAccessTokenReference) return std::string(util::trim(endpoint.api_key));
    if (!account::is_account_address(endpoint.base_url, account::base_in_force())) return std::nullopt;
    return account::keychain_get(account::kAccessTokenItem);
}

}  // namespace

error::Result<std::pair<Translation, Engine>> translate_auto(const config::Config& config, std::string_view text,
                                                             std::string_view to, std::optional<std::string_view> from,
                                                             std::optional<std::chrono::milliseconds> limit) {
    using error::TranslateError;
    // An on-device failure that stands before the local one: a missing pair, or a helper that
    // could not be started for want of descriptors (the local route then lacks them too).
    std::optional<TranslateError> on_device_error;

    if (config.ane.enabled) {
        auto on_device = ane::translate(config.ane, text, to, from, limit);
        if (on_device) return std::pair{std::move(*on_device), Engine::NeuralEngine()};
        if (on_device.error().kind() == TranslateError::Kind::NotDownloaded || ane::out_of_descriptors(on_device.error()))
            on_device_error = on_device.error();
    }

    auto local = translate(config, text, to, from);
    if (local) return std::pair{std::move(*local), Engine::Local()};
    TranslateError final_error = on_device_error ? *on_device_error : local.error();

    if (!config.online.enabled) return util::err(std::move(final_error));

    for (const config::Endpoint& endpoint : config.online.endpoints) {
        std::string_view base_url = util::trim(endpoint.base_url);
        std::string_view model = util::trim(endpoint.model);
        if (base_url.empty() || model.empty()) continue;
        auto key = key_for(endpoint);
        if (!key) continue;

        config::Config online = config;
        online.base_url = std::string(base_url);
        online.api_key = std::move(*key);
        online.model = std::string(model);
        online.online = config::Online{};
        auto remote = translate(online, text, to, from);
        if (remote) return std::pair{std::move(*remote), Engine::Online(endpoint.label.empty() ? "online" : endpoint.label)};
    }
    return util::err(std::move(final_error));
}

}  // namespace client
