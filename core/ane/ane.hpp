#pragma once
// The on-device helper `ov-ane`: where it is, and translation through it.
//
// The helper is started directly (no shell) with the inherited environment; its command
// lines and outputs are the helper's interface. Any thread may call these, several at once.

#include <chrono>
#include <cstddef>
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

// How long the helper may take for a text of that many bytes: two minutes and a millisecond
// per byte, which no real translation reaches.
std::chrono::milliseconds time_limit_for(std::size_t text_bytes);

// Whether an on-device failure is that the helper could not be started for want of descriptors
// (this process has too many files open): a route tried after it wants them too, and its failure
// would blame a part that is not at fault.
bool out_of_descriptors(const error::TranslateError& error);

// Translates through the helper: "translate", `to`, and `from` when given, with the text on
// its standard input; waits for it up to time_limit_for(the text), after which its process
// group is killed. Fails with NotDownloaded when it names a missing language pair (exit 5),
// otherwise with AneUnavailable ("ov-ane: no answer after N s, stopped" past the limit, and
// also for an answer that is not a JSON object; "ov-ane could not be started: too many open
// files" without a descriptor to start it). A `limit` shorter than that limit replaces it.
error::Result<client::Translation> translate(const config::Ane& settings, std::string_view text, std::string_view to,
                                             std::optional<std::string_view> from = std::nullopt,
                                             std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace ane
