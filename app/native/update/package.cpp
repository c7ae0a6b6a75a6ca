/*
 * Unpacks a gzip-compressed tar into an empty folder, then checks that the result is the expected
 * application. extract_package reads the entries in archive order, splits each name into
 * components and hands it to extract_entry, which walks down from the root descriptor one folder
 * at a time. Because each step opens relative to the previous descriptor with O_NOFOLLOW, a link
 * unpacked earlier cannot redirect a later write. check_app_folder runs on the finished tree and
 * opens its files by the same kind of walk. The first failure ends either function with an error
 * text, and what was already written stays.
 */
#include "update/package.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/plist.hpp"
#include "update/version.hpp"

namespace update {

namespace {

// Owns one descriptor, with -1 meaning none. Every early return in the walks below relies on the
// destructor to close what was opened.
struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
    // Swapping hands the old descriptor to the source object, which closes it when it is
    // destroyed. So a walk can assign the next folder over the current one without leaking.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    Fd(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Lets unique_ptr free the reader on each of extract_package's many error returns.
struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Reads errno at the moment of the call, so call it before anything else can change errno.
std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The name's components without "." and empty ones; an error for absolute names and "..".
util::Result<std::vector<std::string>, std::string> components(std::string_view name) {
    if (name.starts_with('/')) return util::err("package: entry " + std::string(name) + " has an absolute name");
    std::vector<std::string> parts;
    // Takes one component per turn: "./A.app//Contents/" gives "A.app" and "Contents", while "./"
    // gives an empty list, which the caller has to handle before using front() or back().
    while (!name.empty()) {
        auto slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        if (part == "..") return util::err("package: entry " + std::string(name) + " leads outside its folder");
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return parts;
}

// Opens the folder `name` inside `parent` without following a link; creates it when missing.
util::Result<Fd, std::string> enter_folder(int parent, const std::string& name, const std::string& shown) {
    // Creating first and accepting EEXIST covers both orders in an archive: a folder may be listed
    // before its files, after them or not at all. EEXIST does not say what exists there; the open
    // below decides that.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return util::err(system_error("package: " + shown));
    Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return util::err("package: " + shown + " is not a folder (never written through)");
        return util::err(system_error("package: " + shown));
    }
    return fd;
}

// A link's target may climb with leading ".." only up to the application folder, and holds no
// ".." after its first other component: links are created only in real folders, so such a
// target cannot leave the application folder even through other links.
bool link_stays_inside(std::string_view target, std::size_t depth_below_app) {
    if (target.empty() || target.starts_with('/')) return false;
    // With depth 1, as for a link at "A.app/Contents/link", the target "../x" climbs once and is
    // accepted, while "../../x" climbs twice and is refused.
    std::size_t climbs = 0;
    bool descended = false;
    while (!target.empty()) {
        auto slash = target.find('/');
        std::string_view part = target.substr(0, slash);
        if (part == "..") {
            // "a/../b" is refused although it looks harmless as text: if "a" is itself a link,
            // ".." starts from wherever that link leads.
            if (descended) return false;
            ++climbs;
        } else if (!part.empty() && part != ".") {
            descended = true;
        }
        if (slash == std::string_view::npos) break;
        target.remove_prefix(slash + 1);
    }
    return climbs <= depth_below_app;
}

// Writes the current entry's data into `fd` and sets the file's length. The reader must still
// stand at that entry, since the blocks come from its current position. Anything but ARCHIVE_OK
// before the end, even a mere warning, fails the package.
util::Result<void, std::string> copy_data(archive* a, int fd, const std::string& shown) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    off_t end = 0;
    while (true) {
        int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return util::err("package: " + shown + ": " + archive_error_string(a));
        // Blocks carry their offset: a sparse entry leaves holes between them.
        const char* p = static_cast<const char*>(block);
        off_t at = static_cast<off_t>(offset);
        for (size_t left = size; left > 0;) {
            // pwrite may write less than asked, so the pointer, offset and remainder advance by
            // what was really written. An interrupted call is simply repeated.
            ssize_t n = ::pwrite(fd, p, left, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return util::err(system_error("package: " + shown));
            p += n;
            at += n;
            left -= static_cast<size_t>(n);
        }
        // Blocks of 512 bytes at offsets 0 and 4096 give an end of 4608; the bytes between them
        // are never written and read as zeros.
        end = std::max(end, at);
    }
    if (::ftruncate(fd, end) != 0) return util::err(system_error("package: " + shown));
    return {};
}

// Creates one folder, link or file below `root`. `parts` must not be empty, and a single component
// must be a folder: extract_package checks both, and the link branch's parts.size() - 2 would wrap
// around otherwise.
util::Result<void, std::string> extract_entry(archive* a, archive_entry* entry, int root,
                                              const std::vector<std::string>& parts, const std::string& shown) {
    const mode_t type = archive_entry_filetype(entry);
    // Only permission bits survive: set-user-id, set-group-id and sticky are dropped.
    const mode_t mode = archive_entry_perm(entry) & 0777;

    // Walk down to the parent folder, never through a link.
    Fd parent(::dup(root));
    if (parent.fd < 0) return util::err(system_error("package"));
    // Stops before the last component, which is the entry's own name. Parent folders without an
    // entry of their own are created here and keep the private mode from enter_folder.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto next = enter_folder(parent.fd, parts[i], shown);
        if (!next) return util::err(std::move(next).error());
        parent = std::move(next).value();
    }
    const std::string& name = parts.back();

    if (type == AE_IFDIR) {
        auto folder = enter_folder(parent.fd, name, shown);
        if (!folder) return util::err(std::move(folder).error());
        // The owner keeps full access, so the rest of the package can be written into it.
        if (::fchmod(folder->fd, mode | 0700) != 0) return util::err(system_error("package: " + shown));
        return {};
    }
    if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        // The depth leaves out the application folder and the link's own name:
        // "A.app/Contents/MacOS/link" has four parts and may climb twice, which ends at "A.app".
        if (target == nullptr || !link_stays_inside(target, parts.size() - 2))
            return util::err("package: link " + shown + " leads outside the application folder");
        if (::symlinkat(target, parent.fd, name.c_str()) != 0) return util::err(system_error("package: " + shown));
        return {};
    }
    if (type == AE_IFREG) {
        // O_EXCL makes a second entry of the same name fail instead of overwriting the first, and
        // also refuses a name already taken by a link.
        Fd file(::openat(parent.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.fd < 0) return util::err(system_error("package: " + shown));
        if (auto copied = copy_data(a, file.fd, shown); !copied) return copied;
        // The packed mode is set once the data is complete; until then the file is private to its
        // owner. fchmod also ignores the umask, so the bits come out exactly as packed.
        if (::fchmod(file.fd, mode) != 0) return util::err(system_error("package: " + shown));
        return {};
    }
    return util::err("package: " + shown + " is a device, FIFO or socket");
}

}  // namespace

util::Result<std::string, std::string> extract_package(int fd, const std::filesystem::path& into) {
    // The descriptor's offset may stand anywhere, for example at the end after a download was
    // written through it.
    if (::lseek(fd, 0, SEEK_SET) != 0) return util::err(system_error("package"));
    std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    if (!a) return util::err(std::string("package: out of memory"));
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_fd(a.get(), fd, 1 << 16) != ARCHIVE_OK)
        return util::err("package: " + std::string(archive_error_string(a.get())));

    Fd root(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0) return util::err(system_error("package: " + into.string()));

    std::string top;
    while (true) {
        archive_entry* entry = nullptr;
        int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return util::err("package: " + std::string(archive_error_string(a.get())));

        const char* raw_name = archive_entry_pathname(entry);
        // An entry without a name goes on as "(unnamed)" and is then refused, since that is
        // neither an ".app" folder nor equal to one already seen.
        const std::string shown = raw_name == nullptr ? std::string("(unnamed)") : raw_name;
        auto parts = components(shown);
        if (!parts) return util::err(std::move(parts).error());
        if (parts->empty()) continue;  // "./" itself
        if (archive_entry_hardlink(entry) != nullptr) return util::err("package: hard link " + shown + " is not allowed");

        // The first entry with a real component fixes the top-level name, and every later entry
        // must begin with the same one.
        if (top.empty()) top = parts->front();
        if (parts->front() != top) return util::err(std::string("package: more than one top-level entry"));
        if (!top.ends_with(".app") || top == ".app")
            return util::err("package: " + top + " is not an application folder");
        // Entries deeper down need no such test: enter_folder fails if the top-level name is
        // anything but a folder.
        if (parts->size() == 1 && archive_entry_filetype(entry) != AE_IFDIR)
            return util::err("package: " + top + " is not an application folder");

        if (auto done = extract_entry(a.get(), entry, root.fd, *parts, shown); !done) return util::err(std::move(done).error());
    }
    // Reached with an empty name when the archive had no entries or only ones like "./".
    if (top.empty()) return util::err(std::string("package: it holds nothing"));
    return top;
}

// Compares the unpacked folder with what the feed offered, so a package holding another
// application or version is refused before it is put in place.
util::Result<void, std::string> check_app_folder(const std::filesystem::path& app, std::string_view identifier,
                                                 std::string_view version) {
    // Each step refuses links, so only files of the package itself are read.
    auto open_inside = [&](std::initializer_list<const char*> path, int flags) -> Fd {
        // Every call walks again from the application folder. A failed step leaves -1 in `at`,
        // which ends the walk and reaches the caller as a closed Fd.
        Fd at(::open(app.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        std::size_t i = 0;
        for (const char* part : path) {
            if (at.fd < 0) return at;
            const bool last = ++i == path.size();
            at = Fd(::openat(at.fd, part, (last ? flags : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC));
        }
        return at;
    };

    Fd plist = open_inside({"Contents", "Info.plist"}, O_RDONLY);
    if (plist.fd < 0) return util::err(std::string("package: no Contents/Info.plist"));
    std::string xml;
    char buffer[8192];
    for (ssize_t n; (n = ::read(plist.fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        // The size is tested before each append, so the text can pass 1 MiB by at most one buffer
        // before the next read is refused.
        if (n < 0 || xml.size() > (1u << 20)) return util::err(std::string("package: Contents/Info.plist cannot be read"));
        xml.append(buffer, static_cast<std::size_t>(n));
    }
    auto parsed = platform::parse_plist(xml);
    if (!parsed) return util::err("package: Contents/Info.plist: " + parsed.error());
    // A missing key and a value that is not a string both come back as empty text, which the
    // messages below show as "(no identifier)" or "(none)".
    auto text_of = [&](std::string_view key) -> std::string {
        const platform::PlistValue* value = parsed->find(key);
        return value != nullptr && value->kind == platform::PlistValue::Kind::String ? value->text : std::string();
    };
    const std::string id = text_of("CFBundleIdentifier");
    if (id != identifier) return util::err("package: it is " + (id.empty() ? std::string("(no identifier)") : id) + ", not " + std::string(identifier));
    const std::string held = text_of("CFBundleShortVersionString");
    auto held_version = parse_release_version(held);
    auto offered = parse_release_version(version);
    // The parsed versions are compared, not their texts. If either does not parse, the package is
    // refused.
    if (!held_version || !offered || compare_precedence(*held_version, *offered) != 0)
        return util::err("package: it holds version " + (held.empty() ? std::string("(none)") : held) + ", not the offered " + std::string(version));

    Fd executable = open_inside({"Contents", "MacOS", "orvane"}, O_RDONLY);
    struct stat st {};
    // fstat looks at the file already opened, so type and mode belong to that very file. It must
    // be a regular file with the owner's execute bit.
    if (executable.fd < 0 || ::fstat(executable.fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
        return util::err(std::string("package: no executable Contents/MacOS/orvane"));
    return {};
}

}  // namespace update
