// Saving config.toml: always the user's own file, owner-only, replaced whole.
#include "config/config.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "util/clock.hpp"
#include "util/file_io.hpp"

namespace config {

namespace {

using error::TranslateError;

// The file holds keys.
constexpr mode_t kOwnerOnly = 0600;

// `load` passes over a user file that does not read and gives defaults, so saving would
// replace the user's settings with defaults plus one change. The unreadable file is kept
// beside the new one as "config.toml.bad-<milliseconds>" for the user to recover from.
error::Result<void> keep_unreadable(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return {};
    if (Config::from_path(path)) return {};
    std::filesystem::path aside = path;
    aside += ".bad-" + std::to_string(util::unix_millis());
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        return util::err(TranslateError::Config(util::path_error(path, errno)));
    }
    return {};
}

}  // namespace

error::Result<void> Config::save_user(const Config& config) {
    auto path = user_path();

    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return util::err(TranslateError::Config(path.parent_path().string() + ": " + ec.message()));

    auto text = to_toml(config);
    if (!text) return util::err(std::move(text).error());

    if (auto kept = keep_unreadable(path); !kept) return kept;

    auto written = util::replace_file(path, *text, kOwnerOnly);
    if (!written) return util::err(TranslateError::Config(written.error()));
    return {};
}

}  // namespace config
