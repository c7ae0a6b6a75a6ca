#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "settings/settings.hpp"
#include "util/clock.hpp"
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

// What reading the file gave.
struct Loaded {
    enum class State {
        Ok,
        Missing,  // absent, or unreadable in a way that a new file mends (a folder in its place)
        Denied,   // no permission to read it: the user's file, never to be replaced
        Invalid,  // read, but not UTF-8 or not one valid record: kept aside before defaults
    };
    State state = State::Missing;
    std::optional<Settings> settings;
    std::string bytes;   // for Invalid
    std::string reason;  // for Denied
};

bool permission_denied(const std::filesystem::path& path, std::string& reason) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    if (errno != EACCES && errno != EPERM) return false;
    reason = util::path_error(path, errno);
    return true;
}

// Read without streams: a file stream throws on a read error (a folder in the file's place,
// an I/O error) where this must just count the file as unreadable.
Loaded load(const std::filesystem::path& path) {
    Loaded loaded;
    auto read = util::read_file(path);
    if (!read) {
        if (permission_denied(path, loaded.reason)) loaded.state = Loaded::State::Denied;
        return loaded;
    }
    std::string& text = read.value();
    std::optional<Settings> parsed;
    if (util::utf8_lenient(text) == text) {
        if (auto record = parse_settings(text)) parsed = std::move(record).value();
    }
    if (!parsed) {
        loaded.state = Loaded::State::Invalid;
        loaded.bytes = std::move(text);
        return loaded;
    }
    loaded.state = Loaded::State::Ok;
    loaded.settings = std::move(parsed);
    return loaded;
}

// Writes all of `text` to a new owner-only file beside `path`, then renames it over `path`:
// a reader sees the old file or the new one, never a part, and the keys in it are never
// readable by others, not even for a moment.
util::Result<void, std::string> replace_file(const std::filesystem::path& link_or_file, const std::string& text) {
    // A linked settings.json keeps its link: the file it points to is the one replaced.
    std::filesystem::path path = link_or_file;
    std::error_code ec;
    if (std::filesystem::is_symlink(link_or_file, ec)) {
        auto resolved = std::filesystem::weakly_canonical(link_or_file, ec);
        if (!ec) path = resolved;
    }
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
// A file that does not read is kept beside the new one as "settings.json.bad-<milliseconds>"
// before defaults take its place; one that may not be read is reported and left alone.
util::Result<Settings, std::string> read_or_reset_locked() {
    auto path = settings_path();
    Loaded loaded = load(path);
    if (loaded.state == Loaded::State::Ok) return std::move(*loaded.settings);
    if (loaded.state == Loaded::State::Denied) return util::err("cannot read the settings: " + loaded.reason);
    Settings defaults = default_settings();
    if (loaded.state == Loaded::State::Invalid) {
        std::filesystem::path aside = path;
        aside += ".bad-" + std::to_string(util::unix_millis());
        auto kept = util::replace_file(aside, loaded.bytes, 0600);
        // Without a copy aside, the user's file is not replaced.
        if (!kept) return util::err("cannot keep the unreadable settings aside: " + kept.error());
    }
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
    if (auto loaded = load(settings_path()); loaded.state == Loaded::State::Ok) return std::move(*loaded.settings);
    std::lock_guard lock(file_lock());
    auto settings = read_or_reset_locked();
    if (settings) return std::move(settings).value();
    std::fprintf(stderr, "orvane: %s; using the defaults and leaving the file as it is\n", settings.error().c_str());
    return default_settings();
}

util::Result<void, std::string> write_settings(const Settings& settings) {
    std::lock_guard lock(file_lock());
    return write_locked(settings);
}

util::Result<void, std::string> update_settings(const std::function<void(Settings&)>& change) {
    std::lock_guard lock(file_lock());
    auto settings = read_or_reset_locked();
    if (!settings) return util::err(settings.error());
    change(*settings);
    return write_locked(*settings);
}

}  // namespace settings
