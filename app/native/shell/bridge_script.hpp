#pragma once
// The page API, window.__ORVANE__, added to the page before any of its own scripts run.

#include <string_view>

namespace shell {

// Name of the script message channel between the page API and the native side.
inline constexpr std::string_view bridge_channel = "orvane";

// The script's source. It runs under the page's security policy, so it uses no eval.
extern const std::string_view bridge_script;

}  // namespace shell
