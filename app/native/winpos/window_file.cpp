/*
 * Finds, reads and writes the small JSON file that holds a window frame. The folder comes from the
 * environment and the file path from the folder, and an empty optional at either step passes
 * straight through to the caller. Reading and writing take the path as an argument, and nothing is
 * kept between calls.
 */
#include "winpos/window_file.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "util/file_io.hpp"
#include "winpos/number_text.hpp"

namespace winpos {

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so an empty XDG_CONFIG_HOME still lets HOME be tried.
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    // A relative base folder would depend on the working directory; it is ignored.
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<std::filesystem::path> config_folder() {
    if (auto config_home = absolute_env("XDG_CONFIG_HOME")) return *config_home / ORVANE_IDENTIFIER;
    if (auto home = absolute_env("HOME")) return *home / ".config" / ORVANE_IDENTIFIER;
    return std::nullopt;
}

std::optional<std::filesystem::path> file() {
    auto folder = config_folder();
    if (!folder) return std::nullopt;
    return *folder / "window.json";
}

std::string frame_json(const Frame& frame) {
    return "{\"x\":" + number_text(frame.x) + ",\"y\":" + number_text(frame.y) +
           ",\"w\":" + number_text(frame.w) + ",\"h\":" + number_text(frame.h) + "}";
}

std::optional<Frame> parse_frame_json(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, which is not an object, so the
    // next check rejects syntax errors along with arrays and bare numbers.
    auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;
    double values[4];
    const char* keys[4] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        auto it = json.find(keys[i]);
        // Integers and fractions both pass and become doubles; "x":"10" or "x":null rejects the
        // whole frame. Other keys are ignored.
        if (it == json.end() || !it->is_number()) return std::nullopt;
        values[i] = it->get<double>();
    }
    return Frame{values[0], values[1], values[2], values[3]};
}

std::optional<Frame> read_frame(const std::filesystem::path& path) {
    auto text = util::read_file(path);
    if (!text) return std::nullopt;
    return parse_frame_json(text.value());
}

void write_frame(const std::filesystem::path& path, const Frame& frame) {
    std::error_code ignored;
    // The error_code overload keeps a failed creation from throwing; the stream then fails to open
    // and the write does nothing.
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << frame_json(frame);
}

}  // namespace winpos
