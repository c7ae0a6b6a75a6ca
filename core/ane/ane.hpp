#pragma once
// The on-device helper `ov-ane`: where it is, and translation through it.
//
// The helper is started directly (no shell) with the inherited environment; its command
// lines and outputs are the helper's interface. Any thread may call these, several at once.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "client/client.hpp"
#include "config/config.hpp"
#include "error/translate_error.hpp"

namespace ane {

// The helper's path: the configured `helper` when something exists there (no search
// follows); otherwise "ov-ane" beside the running executable, then "../Resources/ov-ane"
// from there, then in each absolute folder of PATH. Only existence counts.
std::optional<std::filesystem::path> helper_path(const config::Ane& settings);

// The same search with the executable's folder and the PATH value given, for callers that
// must not depend on where they run (nothing: that step is skipped).
std::optional<std::filesystem::path> find_helper(const config::Ane& settings,
                                                 const std::optional<std::filesystem::path>& executable_folder,
                                                 std::optional<std::string_view> path_variable);

// Translates through the helper: "translate", `to`, and `from` when given, with the text on
// its standard input; waits for it without a time limit, or up to `limit` when one is given
// (then the helper and whatever it started are killed). Fails with NotDownloaded when it names
// a missing language pair (exit 5), otherwise with AneUnavailable.
error::Result<client::Translation> translate(const config::Ane& settings, std::string_view text, std::string_view to,
                                             std::optional<std::string_view> from = std::nullopt,
                                             std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace ane
