/*
 * Builds the page's record: reads the settings, probes the port and, unless a stranger holds it,
 * fetches or makes the key. The addresses come last and do not depend on a server running.
 */
#include "compat/info.hpp"

#include "compat/key.hpp"
#include "compat/lan_ip.hpp"
#include "compat/port.hpp"
#include "compat/server.hpp"
#include "runner/resource_lookup.hpp"
#include "settings/settings.hpp"

namespace compat {

util::Result<nlohmann::ordered_json, std::string> api_info() {
    const bool lan = settings::read_settings().compat_lan.value_or(false);
    const std::string port = std::to_string(compat_port_number());
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    if (compat_port() == PortState::Busy) {
        info["error"] = "port busy: another app is using " + port +
                        ", so no key can work. Free the port and switch the API on again.";
        info["key"] = "";
    } else {
        // A free port comes here too, so the page can show the key before the server runs.
        auto key = compat_key();
        if (!key) return util::err(key.error());
        info["error"] = nullptr;
        info["key"] = *key;
    }
    info["lan"] = lan;
    info["mcp_stdio"] = {{"args", {script_path(), "--mcp-stdio"}}, {"command", runner::python()}};
    nlohmann::ordered_json urls = nlohmann::ordered_json::array({loopback_base()});
    if (lan) {
        // Without a LAN address the list keeps just the loopback entry, even though "lan" is true.
        if (auto address = lan_ip()) urls.push_back("http://" + *address + ":" + port);
    }
    info["urls"] = std::move(urls);
    return info;
}

}  // namespace compat
