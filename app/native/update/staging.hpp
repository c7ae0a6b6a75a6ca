#pragma once
// The staging folder of an install: made beside the installed application folder (so on the
// same file system, and owner-only), where the package is downloaded, unpacked and checked,
// and where the swapped-out version waits until this process ends.
//
// A folder is named ".orvane-update-XXXXXX" (never "Orvane*.app", which start-up would take
// for a copy of the application) and holds a lock file that its process keeps locked for as
// long as the folder is in use: a folder whose lock nobody holds was left by a process that
// crashed, and the next install removes it.

#include <filesystem>
#include <memory>
#include <string>

#include "util/result.hpp"

namespace update {

class Staging {
public:
    // Removes stale staging folders in `parent`, then makes a fresh one.
    static util::Result<std::unique_ptr<Staging>, std::string> create(const std::filesystem::path& parent);
    // Removes the folder unless it was kept.
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Keeps the folder (and its lock) until remove_kept_staging() runs at the end of the process.
    static void keep(std::unique_ptr<Staging> staging);

private:
    Staging(std::filesystem::path path, int lock_fd) : path_(std::move(path)), lock_fd_(lock_fd) {}
    std::filesystem::path path_;
    int lock_fd_ = -1;
};

// Removes the folders kept by Staging::keep. Called once as the process ends.
void remove_kept_staging();

// True for a folder name that Staging makes.
bool is_staging_name(const std::string& name);

}  // namespace update
