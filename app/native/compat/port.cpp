#include "compat/port.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "compat/key.hpp"
#include "http/client.hpp"
#include "util/hmac.hpp"
#include "util/port_text.hpp"
#include "util/test_switch.hpp"

namespace compat {

std::uint16_t compat_port_number() {
    if (auto value = util::test_switch("OV_COMPAT_PORT")) {
        if (auto port = util::parse_port(*value)) return *port;
    }
    return kPort;
}

std::string loopback_base() { return "http://127.0.0.1:" + std::to_string(compat_port_number()); }

PortState probe_port(std::uint16_t port, const std::optional<std::string>& key) {
    const std::string nonce = util::random_hex(16);

    http::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/health?nonce=" + nonce;
    request.timeout = std::chrono::milliseconds(800);
    auto outcome = http::send(request);
    if (!outcome) {
        return outcome.error().kind == http::TransportError::Kind::Refused ? PortState::Free : PortState::Busy;
    }
    if (outcome->status < 200 || outcome->status > 299) return PortState::Busy;
    auto body = nlohmann::json::parse(outcome->body, nullptr, false);
    if (!body.is_object()) return PortState::Busy;
    auto ok = body.find("ok");
    if (ok == body.end() || !ok->is_boolean() || !ok->get<bool>()) return PortState::Busy;
    auto proof = body.find("proof");
    if (!key || proof == body.end() || !proof->is_string()) return PortState::Busy;
    if (!util::same_secret(proof->get_ref<const std::string&>(), util::hmac_sha256_hex(*key, nonce)))
        return PortState::Busy;
    return PortState::Ours;
}

PortState compat_port() { return probe_port(compat_port_number(), stored_key()); }

}  // namespace compat
