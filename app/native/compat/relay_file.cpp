/*
 * Reads the relay state from relay.json and corrects it once its writer is gone. Both readers go
 * through read_relay_file and writer_runs; relay_status corrects only the copy it returns, while
 * settle_relay_file changes the file itself.
 */
#include "compat/relay_file.hpp"

#include <limits>
#include <optional>

#include "compat/server.hpp"
#include "settings/settings.hpp"
#include "util/file_io.hpp"
#include "util/json_guard.hpp"

namespace compat {

namespace {

// The file's object, or nothing when it is missing, unreadable, not JSON or not an object.
std::optional<nlohmann::ordered_json> read_relay_file() {
    auto text = util::read_file(relay_file_path());
    if (!text) return std::nullopt;
    auto parsed = util::parse_untrusted_json(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

bool writer_runs(const nlohmann::ordered_json& file) {
    auto pid = file.find("pid");
    if (pid == file.end() || !pid->is_number_integer()) return false;
    auto value = pid->get<long long>();
    // The range is tested before the cast: with a 32-bit pid_t, 4294967297 would narrow to 1 and
    // name a different process.
    return value > 0 && value <= std::numeric_limits<pid_t>::max() && is_our_server(static_cast<pid_t>(value));
}

}  // namespace

std::filesystem::path relay_file_path() { return settings::settings_path().parent_path() / "relay.json"; }

nlohmann::ordered_json relay_status(bool enabled) {
    nlohmann::ordered_json status = nlohmann::ordered_json::object();
    if (auto file = read_relay_file()) {
        status = std::move(*file);
        if (!writer_runs(status)) {
            status["state"] = "stopped";
            status.erase("public_base");
        }
    }
    // Set last, so it also covers the empty object and wins over the file's own value.
    status["enabled"] = enabled;
    return status;
}

void settle_relay_file() {
    auto file = read_relay_file();
    if (!file) return;
    auto state = file->find("state");
    if (state != file->end() && *state == "stopped") return;
    // A live writer still owns the file, so its state is left alone.
    if (writer_runs(*file)) return;
    static_cast<void>(util::replace_file(relay_file_path(), nlohmann::ordered_json{{"state", "stopped"}}.dump(), 0600));
}

}  // namespace compat
