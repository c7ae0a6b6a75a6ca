#include "voxen/address.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "runner/build_folder.hpp"
#include "runner/resource_lookup.hpp"
#include "util/env.hpp"
#include "util/port_text.hpp"
#include "util/test_switch.hpp"
#include "util/text.hpp"

namespace voxen {

std::uint16_t port_number() {
    if (auto value = util::test_switch("OV_VOXEN_PORT")) {
        if (auto port = util::parse_port(*value)) return *port;
    }
    return kPort;
}

std::string base_url() { return "http://127.0.0.1:" + std::to_string(port_number()); }

std::string executable_path() {
    // A resource root that carries a program of its own under the name is taken at its word
    // (even when the entry is a broken link: then the start names it missing). Otherwise the
    // program lies beside the running executable, in build/bin or the application's
    // Contents/MacOS.
    const std::string in_root = runner::ov_root() + "/ov-voxen";
    struct stat entry {};
    if (::lstat(in_root.c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode)) return in_root;
    const auto own_folder = runner::running_executable_folder();
    if (own_folder.empty()) return in_root;
    return util::utf8_lenient((own_folder / "ov-voxen").string());
}

util::Result<std::string, std::string> data_folder() {
    const char* raw = std::getenv("HOME");
    if (raw == nullptr || *raw == '\0') return util::err("no HOME: not set");
    auto home = util::env_text("HOME");
    if (!home) return util::err("no HOME: not valid text");
    if (home->front() != '/') return util::err("no HOME: not an absolute path");
    return *home + "/Library/Application Support/Orvane/voxen";
}

util::Result<void, std::string> make_data_folder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(folder).parent_path(), ec);
    if (ec) return util::err("create " + folder + ": " + ec.message());
    // Made owner-only from the start, so its contents are never readable by others.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return util::err("create " + folder + ": " + std::strerror(errno));
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return util::err("create " + folder + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return util::err("create " + folder + ": " + std::strerror(ENOTDIR));
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return util::err("create " + folder + ": " + std::strerror(errno));
    return {};
}

}  // namespace voxen
