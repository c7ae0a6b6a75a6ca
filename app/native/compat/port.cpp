/*
 * Settles the API's port and tells who holds it. The address text and compat_port both take the
 * number from compat_port_number, so the test switch moves them together.
 */
#include "compat/port.hpp"

#include <nlohmann/json.hpp>

#include "compat/key.hpp"
#include "util/port_text.hpp"
#include "util/test_switch.hpp"

namespace compat {

std::uint16_t compat_port_number() {
    if (auto value = util::test_switch("OV_COMPAT_PORT")) {
        // Text that is no port falls back to kPort.
        if (auto port = util::parse_port(*value)) return *port;
    }
    return kPort;
}

std::string loopback_base() { return "http://127.0.0.1:" + std::to_string(compat_port_number()); }

PortState probe_port(std::uint16_t port, const std::optional<std::string>& key) {
    return browser::probe_with_proof(port, "/health?nonce=", "proof", key, [](const nlohmann::json& body) {
        auto ok = body.find("ok");
        // The type is tested first because get<bool>() throws on anything but a boolean.
        return ok != body.end() && ok->is_boolean() && ok->get<bool>();
    });
}

PortState compat_port() { return probe_port(compat_port_number(), stored_key()); }

}  // namespace compat
