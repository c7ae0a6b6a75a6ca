/*
 * Makes, locks and removes the private folders in which an install does its work. Staging::create
 * first clears away abandoned folders, then makes a new one and holds a flock on its lock file,
 * which marks it as in use. Destroying the Staging removes the folder, unless keep has moved it to
 * a process-wide list that remove_kept_staging empties.
 */
#include "update/staging.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

namespace update {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = ".orvane-update-";
constexpr const char* kLock = ".lock";

std::mutex g_kept_mutex;
std::vector<std::unique_ptr<Staging>>& kept() {
    // Allocated once and never freed, so static destruction at exit does not touch the folders.
    static auto* folders = new std::vector<std::unique_ptr<Staging>>();
    return *folders;
}

// A staging folder whose lock can be taken belongs to no running process.
bool abandoned(const fs::path& folder) {
    int fd = ::open((folder / kLock).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // A folder without a lock file counts as abandoned; any other failure to open it counts as in
    // use.
    if (fd < 0) return errno == ENOENT;
    // The kernel drops a flock when its holder dies. The lock belongs to the open file, so folders
    // this process still holds are refused too.
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

void remove_abandoned(const fs::path& parent) {
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        // is_directory follows links, hence the separate test for a link.
        if (!is_staging_name(entry.filename().string()) || !it->is_directory(ec) || it->is_symlink(ec)) continue;
        if (abandoned(entry)) fs::remove_all(entry, ec);
    }
}

}  // namespace

bool is_staging_name(const std::string& name) { return name.starts_with(kPrefix); }

util::Result<std::unique_ptr<Staging>, std::string> Staging::create(const fs::path& parent) {
    remove_abandoned(parent);
    std::string pattern = (parent / (std::string(kPrefix) + "XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr)
        return util::err("cannot make a staging folder in " + parent.string() + ": " + std::strerror(errno));
    const fs::path folder = pattern;
    int fd = ::open((folder / kLock).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Taken before close and remove_all can change errno.
        std::string why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        std::error_code ec;
        fs::remove_all(folder, ec);
        return util::err("cannot lock the staging folder " + folder.string() + ": " + why);
    }
    return std::unique_ptr<Staging>(new Staging(folder, fd));
}

Staging::~Staging() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

void Staging::keep(std::unique_ptr<Staging> staging) {
    std::lock_guard lock(g_kept_mutex);
    kept().push_back(std::move(staging));
}

void remove_kept_staging() {
    std::vector<std::unique_ptr<Staging>> folders;
    {
        std::lock_guard lock(g_kept_mutex);
        // Only the swap needs the lock; the slow removal happens after it is released.
        folders.swap(kept());
    }
    // Destroying each removes its folder.
}

}  // namespace update
