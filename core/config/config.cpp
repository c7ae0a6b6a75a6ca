// Where config.toml lives, and loading it from the first source that reads.
#include "config/config.hpp"

#include <cstdlib>
#include <optional>

#include "util/file_io.hpp"
#include "util/text.hpp"

namespace config {

namespace {

// An environment variable that is set and valid UTF-8.
std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !util::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace

Config Config::defaults() { return Config{}; }

std::filesystem::path Config::user_path() {
    // An empty HOME would put the file wherever the process happens to run; /tmp is the
    // same fallback as for an unset one.
    auto home = env_text("HOME");
    std::filesystem::path base = (home && !home->empty()) ? std::filesystem::path(*home) : "/tmp";
    return base / ".config/orvane/config.toml";
}

error::Result<Config> Config::from_path(const std::filesystem::path& path) {
    auto bytes = util::read_file(path);
    if (!bytes) return util::err(error::TranslateError::Config(bytes.error()));
    if (!util::is_valid_utf8(*bytes)) {
        return util::err(error::TranslateError::Config(path.string() + ": the file is not valid UTF-8 text"));
    }
    return from_toml_str(*bytes);
}

Config Config::load() {
    if (auto named = env_text("OV_CONFIG")) {
        if (auto config = from_path(*named)) return std::move(*config);
    }
    auto path = user_path();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (auto config = from_path(path)) return std::move(*config);
    }
    return defaults();
}

}  // namespace config
