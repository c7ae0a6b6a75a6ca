#pragma once
// The account server's base address (scheme, host and optional port; no path, no trailing
// "/"), and the two online-translation addresses under it.

#include <optional>
#include <string>
#include <string_view>

#include "util/test_switch.hpp"

namespace account {

// The base this build was configured with (ORVANE_ACCOUNT_BASE).
std::string_view built_in_base();

// The base in force for every use in this process: the test switch OV_ACCOUNT_BASE when
// overrides are allowed and its value is usable, else the built-in base. An unusable value is
// ignored with one line on standard error saying why. Any thread.
std::string base_in_force(bool overrides_allowed = util::test_overrides_built_in());

// Why `base` cannot serve as the account server's base, or nothing when it can: https with a
// host and an optional port, nothing after them; plain http only on 127.0.0.1 or localhost.
std::optional<std::string> unusable_base(std::string_view base);

// The two account endpoints' addresses under `base`.
std::string seoul_address(std::string_view base);
std::string relay_address(std::string_view base);

// Whether an endpoint's `base_url` (trimmed, trailing "/" removed) is one of the two account
// addresses under `base`.
bool is_account_address(std::string_view base_url, std::string_view base);

}  // namespace account
