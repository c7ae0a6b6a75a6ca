#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "settings/settings.hpp"
#include "util/env.hpp"
#include "util/file_io.hpp"
#include "util/text.hpp"

namespace settings {

namespace {

// Serialises every read-modify-write of the file inside the process. Recursive so that a
// change function that reads the settings again cannot deadlock.
std::recursive_mutex& file_lock() {
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

std::string system_error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// The stored record, or nothing when the file is missing, unreadable, not UTF-8 or not one
// valid record. Read without streams: a file stream throws on a read error (a folder in the
// file's place, an I/O error) where this must just count the file as unreadable.
std::optional<Settings> load(const std::filesystem::path& path) {
    auto read = util::read_file(path);
    if (!read) return std::nullopt;
    const std::string& text = read.value();
    if (util::utf8_lenient(text) != text) return std::nullopt;
    auto parsed = parse_settings(text);
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

// Writes all of `text` to a new owner-only file beside `path`, then renames it over `path`:
// a reader sees the old file or the new one, never a part, and the keys in it are never
// readable by others, not even for a moment.
util::Result<void, std::string> replace_file(const std::filesystem::path& path, const std::string& text) {
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return util::err("write error: " + system_error_text(errno));
    auto fail = [&](int code) -> util::Result<void, std::string> {
        ::close(fd);
        ::unlink(temp.c_str());
        return util::err("write error: " + system_error_text(code));
    };
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return util::err("write error: " + system_error_text(code));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return util::err("write error: " + system_error_text(code));
    }
    ::chmod(path.c_str(), 0600);  // already so from creation; a failure here changes nothing
    return {};
}

// Call with the lock held.
util::Result<void, std::string> write_locked(const Settings& settings) {
    auto path = settings_path();
    auto text = format_settings(settings);
    if (!text) return util::err("serialize error: " + text.error());
    return replace_file(path, text.value());
}

// Call with the lock held: the check and the reset must not interleave with another writer.
Settings read_or_reset_locked() {
    if (auto stored = load(settings_path())) return std::move(*stored);
    Settings defaults = default_settings();
    (void)write_locked(defaults);  // every later read tries again
    return defaults;
}

}  // namespace

std::filesystem::path settings_path() {
    std::filesystem::path folder = std::filesystem::path(util::home_or_tmp()) / ".config/orvane";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder / "settings.json";
}

Settings read_settings() {
    // Files are replaced whole, so a valid file can be read without the lock.
    if (auto stored = load(settings_path())) return std::move(*stored);
    std::lock_guard lock(file_lock());
    return read_or_reset_locked();
}

util::Result<void, std::string> write_settings(const Settings& settings) {
    std::lock_guard lock(file_lock());
    return write_locked(settings);
}

util::Result<void, std::string> update_settings(const std::function<void(Settings&)>& change) {
    std::lock_guard lock(file_lock());
    Settings settings = read_or_reset_locked();
    change(settings);
    return write_locked(settings);
}

}  // namespace settings
