// Where config.toml lives, and loading it from the first source that reads.
#include "config/config.hpp"

#include "util/env.hpp"
#include "util/file_io.hpp"
#include "util/text.hpp"

namespace config {

Config Config::defaults() { return Config{}; }

std::filesystem::path Config::user_path() {
    return std::filesystem::path(util::home_or_tmp()) / ".config/orvane/config.toml";
}

// Every failure leaves as a Config error whose text tells its cause: the read error, bad encoding
// with the path, or the parser's message.
error::Result<Config> Config::from_path(const std::filesystem::path& path) {
    auto bytes = util::read_file(path);
    if (!bytes) return util::err(error::TranslateError::Config(bytes.error()));
    if (!util::is_valid_utf8(*bytes)) {
        return util::err(error::TranslateError::Config(path.string() + ": the file is not valid UTF-8 text"));
    }
    return from_toml_str(*bytes);
}

// A source that fails to read or parse is dropped with its error, and the next one is tried.
Config Config::load() {
    if (auto named = util::env_text("OV_CONFIG")) {
        if (auto config = from_path(*named)) return std::move(*config);
    }
    auto path = user_path();
    // With the error code passed in, a failed lookup counts as an absent file instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (auto config = from_path(path)) return std::move(*config);
    }
    return defaults();
}

}  // namespace config
