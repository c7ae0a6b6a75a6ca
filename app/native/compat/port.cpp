#include "compat/port.hpp"

#include <sodium.h>

#include <charconv>
#include <chrono>

#include <nlohmann/json.hpp>

#include "compat/key.hpp"
#include "http/client.hpp"
#include "util/test_switch.hpp"

namespace compat {

std::uint16_t compat_port_number() {
    if (auto value = util::test_switch("OV_COMPAT_PORT")) {
        unsigned port = 0;
        auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), port);
        if (ec == std::errc() && end == value->data() + value->size() && port > 0 && port < 65536)
            return static_cast<std::uint16_t>(port);
    }
    return kPort;
}

std::string loopback_base() { return "http://127.0.0.1:" + std::to_string(compat_port_number()); }

std::string hmac_hex(const std::string& key, const std::string& message) {
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    crypto_auth_hmacsha256_final(&state, mac);
    char hex[sizeof mac * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return hex;
}

PortState probe_port(std::uint16_t port, const std::optional<std::string>& key) {
    if (sodium_init() < 0) return PortState::Busy;
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    char nonce[sizeof raw * 2 + 1];
    sodium_bin2hex(nonce, sizeof nonce, raw, sizeof raw);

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
    std::string expected = hmac_hex(*key, nonce);
    const std::string& given = proof->get_ref<const std::string&>();
    if (given.size() != expected.size() || sodium_memcmp(given.data(), expected.data(), expected.size()) != 0)
        return PortState::Busy;
    return PortState::Ours;
}

PortState compat_port() { return probe_port(compat_port_number(), stored_key()); }

}  // namespace compat
