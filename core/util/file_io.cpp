/*
 * Reads files in blocks up to a size limit, and replaces them by way of a temporary file.
 * replace_file keeps a strict order: set the mode, write, sync, close, then rename, so the
 * target's name never leads to unfinished contents. Each failure up to the rename removes the
 * temporary file and leaves the old one as it was.
 */
#include "util/file_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "util/text.hpp"

namespace util {

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the outcome: a failed close can mean lost writes.
    int close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

}  // namespace

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string path_error(const std::filesystem::path& path, int errnum) {
    return path.string() + ": " + std::system_category().message(errnum);
}

Result<std::string, std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return err(path_error(path, errno));
    std::string out;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(path_error(path, errno));
        }
        if (n == 0) break;
        // Checked before the block is added, so `out` never grows past the limit. With a limit of
        // 10, a file of 10 bytes is read and one of 11 is refused.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            return err(path.string() + ": larger than " + size_text(max_bytes));
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

Result<void, std::string> replace_file(const std::filesystem::path& path, std::string_view contents, mode_t mode) {
    std::filesystem::path target = path;
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto resolved = std::filesystem::weakly_canonical(path, ec);
        if (!ec) target = resolved;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    // mkostemp fills in the six X's, so "a.txt" becomes something like ".a.txt.k3Fz9Q". Sharing
    // the target's folder keeps the rename within one file system.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return err(path_error(path, errno));

    // Takes errno's value as an argument, before unlink can change it.
    auto fail = [&](int errnum) -> Result<void, std::string> {
        ::unlink(temp.c_str());
        return err(path_error(path, errnum));
    };
    // mkostemp creates the file with mode 0600, so the wanted mode is set before the rename puts
    // it in place.
    if (::fchmod(fd.get(), mode) != 0) return fail(errno);
    if (!write_all(fd.get(), contents)) return fail(errno);
    // Without this, a crash soon after the rename could leave the new name on a file whose data
    // never reached the disk.
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);

    // Make the rename itself survive a crash; the data is already safe either way.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}

}  // namespace util
