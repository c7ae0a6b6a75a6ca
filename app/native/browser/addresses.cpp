/*
 * Derives the translation server's port, paths and request URLs from environment variables and the
 * application root; page_address goes through server_port, so a test port reaches the built
 * address too.
 */
#include "browser/addresses.hpp"

#include <charconv>
#include <cstdlib>

#include "runner/resource_lookup.hpp"
#include "util/percent_encode.hpp"
#include "util/test_switch.hpp"

namespace browser {

std::uint16_t server_port() {
    auto value = util::test_switch("OV_TEST_TRANSLATE_PORT");
    if (!value) return kServerPort;
    std::string_view text(*value);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // "9001" gives 9001; "9001x" stops before the end of the text, "0" and "70000" are out of
    // range, and each of these falls back to 8766.
    if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) return kServerPort;
    return static_cast<std::uint16_t>(port);
}

std::string server_script() { return runner::ov_root() + "/browser/translate_server.py"; }

std::string extension_folder() { return runner::ov_root() + "/browser/extension"; }

std::string profile_folder() {
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.local/share/orvane-browser";
}

std::string with_scheme(std::string_view address) {
    if (address.starts_with("http")) return std::string(address);
    return "https://" + std::string(address);
}

std::string page_address(std::string_view page, std::string_view target) {
    // Encoding keeps a "&" inside the page's own query from ending the url parameter early.
    return "http://" + std::string(kServerHost) + ":" + std::to_string(server_port()) +
           "/website?tl=" + util::percent_encode(target) + "&url=" + util::percent_encode(page);
}

}  // namespace browser
