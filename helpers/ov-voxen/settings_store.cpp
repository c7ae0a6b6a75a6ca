/*
 * Keeps the settings in memory in step with a file: the constructor loads the file, get copies the
 * memory, and put writes the file first and the memory second. prepare_data_folder stands apart
 * from the class, which does not call it.
 */
#include "settings_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "util/file_io.hpp"
#include "util/json_guard.hpp"

namespace voxen_server {

namespace {

std::string error_text(int error) { return std::strerror(error); }

}  // namespace

SettingsStore::SettingsStore(std::string folder) : folder_(std::move(folder)), path_(folder_ + "/settings.json") {
    // Starting from {} means that a missing, unparsable or non-object file still leaves an object
    // to serve.
    settings_ = nlohmann::ordered_json::object();
    auto text = util::read_file(path_);
    if (!text) return;
    auto value = util::parse_untrusted_json(*text);
    if (value && value->is_object()) settings_ = std::move(*value);
}

nlohmann::ordered_json SettingsStore::get() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::optional<std::string> SettingsStore::put(const nlohmann::ordered_json& settings) {
    // Invalid UTF-8 is replaced because dump would otherwise throw.
    const std::string data = settings.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    // The settings hold the channels' keys: owner-only, and replaced whole.
    if (auto written = util::replace_file(path_, data, 0600); !written) return written.error();
    // Reached only after the file was replaced, so after a failed write get still returns the old
    // settings.
    settings_ = settings;
    return std::nullopt;
}

std::optional<std::string> prepare_data_folder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path path(folder);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return ec.message();
    // An existing folder is accepted and keeps its permissions.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return error_text(errno);
    // mkostemp overwrites the six X's in place, so probe afterwards names the file to unlink.
    std::string probe = folder + "/.probe-XXXXXX";
    int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return error_text(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

}  // namespace voxen_server
