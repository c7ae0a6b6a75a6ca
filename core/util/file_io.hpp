#pragma once
// Whole-file reads and writes. Errors are the path, ": " and the system's error text.

#include <cstddef>
#include <filesystem>
#include <string>
#include <sys/types.h>

#include "util/result.hpp"

namespace util {

// More than any file of ours holds (config.toml, settings.json, a page script): a larger file
// (or an endless one such as /dev/zero) is refused rather than read into memory.
inline constexpr std::size_t kReadLimit = 16 * 1024 * 1024;

// The file's bytes; fails with "{path}: larger than {MiB} MiB" past `max_bytes`.
Result<std::string, std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes = kReadLimit);

// Replaces the file with `contents`, leaving it with exactly `mode` (whatever the umask). The text goes
// to a new file in the same folder first and is renamed over the old one only when complete,
// so a crash or a full disk leaves the old file or the new one, never a truncated mix. When
// `path` is a symbolic link, the file it points to is replaced and the link kept.
Result<void, std::string> replace_file(const std::filesystem::path& path, std::string_view contents, mode_t mode);

// Writes all of `data` to `fd`, going on after a signal; false (errno set by the failing write)
// when the descriptor takes no more: a full disk, or a pipe whose reader has gone.
bool write_all(int fd, std::string_view data);

// "{path}: {the text of errno value `errnum`}".
std::string path_error(const std::filesystem::path& path, int errnum);

}  // namespace util
