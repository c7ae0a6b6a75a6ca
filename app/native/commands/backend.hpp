#pragma once
// The local chat-completions server's settings as the page reads and edits them.

#include <string>

#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "config/config.hpp"
#include "records/record_reader.hpp"

namespace commands {

struct Backend {
    std::string base_url;
    std::string api_key;
    std::string model;

    friend bool operator==(const Backend&, const Backend&) = default;
};

inline Backend backend_of(const config::Config& config) { return {config.base_url, config.api_key, config.model}; }

inline void to_json(nlohmann::ordered_json& out, const Backend& b) {
    out = {{"base_url", b.base_url}, {"api_key", b.api_key}, {"model", b.model}};
}

// All three keys are required strings; a three-element array gives them by position.
template <>
struct ArgReader<Backend> {
    static util::Result<Backend, std::string> read(const nlohmann::json& value) {
        records::RecordReader reader(value, "struct Backend", 3, 3);
        Backend b;
        reader.field("base_url", b.base_url);
        reader.field("api_key", b.api_key);
        reader.field("model", b.model);
        if (reader.failed()) return util::err(reader.error());
        return b;
    }
};

}  // namespace commands
