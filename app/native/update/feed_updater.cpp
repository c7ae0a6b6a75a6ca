/*
 * Fetches the feed, downloads the package it offers and puts it in place of the installed
 * application. build_feed_updater checks the address and key once; check then yields a Release,
 * which install takes through download, signature check, unpacking and swap. Work happens in a
 * staging folder beside the application, so the installed copy stays untouched until the swap. The
 * swap and the end of the process share a mutex and a closing flag.
 */
#include "update/feed_updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "http/client.hpp"
#include "http/status.hpp"
#include "update/feed.hpp"
#include "update/package.hpp"
#include "update/staging.hpp"
#include "update/swap.hpp"
#include "update/url.hpp"
#include "util/file_io.hpp"
#include "util/test_switch.hpp"
#include "util/text.hpp"

namespace update {

namespace fs = std::filesystem;

namespace {

// Held while the installed folder is being swapped; the end of the process waits for it.
std::mutex g_swap_mutex;
// Read and written under g_swap_mutex; once true it stays true, so no later install can swap.
bool g_closing = false;

// A Content-Length of plain decimal digits, or nothing.
std::optional<std::uint64_t> plain_length(std::optional<std::string_view> header) {
    // Digits are required up front, so "-1", " 12" and "12, 12" all give nothing.
    if (!header || header->empty() || header->find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), value);
    // A value beyond 64 bits, such as 99999999999999999999, also gives nothing instead of a
    // wrapped number.
    if (ec != std::errc() || end != header->data() + header->size()) return std::nullopt;
    return value;
}

std::string transport_text(const http::TransportError& error) { return error.text; }

// The most a download without a declared size may bring; tests set a smaller one, so as not
// to send hundreds of mebibytes.
std::uint64_t max_package_bytes() {
    if (auto value = util::test_switch("OV_TEST_UPDATE_LIMIT")) {
        // A switch value that is not plain digits is ignored and the normal limit applies.
        if (auto bytes = plain_length(*value)) return *bytes;
    }
    return kMaxPackageBytes;
}

// Where a download stops, and how the message names it.
struct SizeLimit {
    std::uint64_t bytes;
    std::string text;
};

SizeLimit size_limit(const Release& release) {
    if (release.size) {
        // The margin shrinks near the top of the range so that the sum cannot wrap. A declared
        // 31457280 gives a limit of 32505856 bytes.
        std::uint64_t margin = std::min(kDeclaredSizeMargin, UINT64_MAX - *release.size);
        return {*release.size + margin, "the " + util::size_text(*release.size) + " the feed declares"};
    }
    std::uint64_t most = max_package_bytes();
    return {most, util::size_text(most) + ", more than any update of Orvane"};
}

// A package of `size` must fit in `folder` with room to spare.
util::Result<void, std::string> check_free_space(const fs::path& folder, std::uint64_t size) {
    struct statvfs fs_info {};
    if (::statvfs(folder.c_str(), &fs_info) != 0) {
        return util::err("cannot tell the free space in " + folder.string() + ": " + std::strerror(errno));
    }
    // statvfs counts f_bavail in units of f_frsize, hence the product below.
    const std::uint64_t block = fs_info.f_frsize;
    // Caps the product at the largest value instead of letting it wrap; the zero test guards the
    // division.
    const std::uint64_t free_bytes =
        block != 0 && fs_info.f_bavail > UINT64_MAX / block ? UINT64_MAX : fs_info.f_bavail * block;
    const std::uint64_t needed = size > UINT64_MAX - kDeclaredSizeMargin ? UINT64_MAX : size + kDeclaredSizeMargin;
    if (free_bytes < needed) {
        return util::err("not enough free space for the update: it needs " + util::size_text(size) + ", " +
                         folder.string() + " has " +
                         util::size_text(free_bytes) + " free");
    }
    return {};
}

// Holds the settings, feed address and parsed key; what belongs to one check or install lives in
// that call's local variables.
class FeedUpdater : public Updater {
public:
    FeedUpdater(UpdaterSettings settings, std::string endpoint, PublicKey key)
        : settings_(std::move(settings)), endpoint_(std::move(endpoint)), key_(key) {}

    // The callbacks can only answer true or false, so they leave their reason in refused, which is
    // read once the request has ended.
    util::Result<std::optional<Release>, std::string> check() override {
        std::string body;
        std::optional<std::string> refused;
        http::StreamReceiver receiver{
            .on_head = [&](const http::Response& head) {
                if (head.status < 200 || head.status > 299) refused = "feed answered " + http::status_text(head.status);
                return !refused;
            },
            .on_chunk = [&](std::string_view chunk) {
                // Tested before appending, so body never grows past the limit; exactly 1 MiB is
                // still accepted.
                if (body.size() + chunk.size() > kMaxFeedBytes) {
                    refused = "feed is larger than 1 MiB";
                    return false;
                }
                body.append(chunk);
                return true;
            },
        };
        http::Request request;
        request.url = endpoint_;
        request.headers = {{"Accept", "application/json"}};
        request.timeout = kRequestTimeout;
        auto sent = http::send_streaming(request, receiver);
        // Comes before the transport result, so a transfer stopped by a callback reports the
        // callback's reason.
        if (refused) return util::err(std::move(*refused));
        if (!sent) return util::err("feed request failed: " + transport_text(sent.error()));
        return read_feed(body, settings_.current_version);
    }

    util::Result<void, std::string> can_install() override {
        if (!settings_.app_folder) return util::err(std::string("cannot install: Orvane is not running from an application folder"));
        const fs::path& app = *settings_.app_folder;
        // The parent must be writable because the staging folder is created in it; the first
        // folder that fails is the one named.
        for (const fs::path& folder : {app.parent_path(), app}) {
            if (::access(folder.c_str(), W_OK) != 0) return util::err("cannot install: " + folder.string() + " is not writable");
        }
        return {};
    }

    // The order matters: verify_file comes before extract_package, so no archive is unpacked until
    // its signature matches the key, and check_app_folder comes before the swap. Each failure
    // returns at once with the step's own message.
    util::Result<void, std::string> install(const Release& release, const OnProgress& progress) override {
        if (auto possible = can_install(); !possible) return possible;
        const fs::path app = *settings_.app_folder;
        if (release.size) {
            // Asks about the parent folder because the staging folder, and so the download, goes
            // there. Without a declared size this check is skipped.
            if (auto fits = check_free_space(app.parent_path(), *release.size); !fits) return fits;
        }
        auto staging = Staging::create(app.parent_path());
        if (!staging) return util::err(std::move(staging).error());

        // Opened for reading too, as verify_file and extract_package use this same descriptor:
        // what is unpacked comes from the very file that was checked, even if the name were
        // replaced. O_EXCL makes an existing name an error.
        int fd = ::open(((*staging)->path() / "package.tar.gz").c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return util::err("cannot store the download: " + std::string(std::strerror(errno)));
        // Declared after staging and so destroyed before it: the file is closed by the time the
        // folder's owner goes.
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};

        if (auto got = download(release, fd, progress); !got) return got;
        if (auto verified = verify_file(fd, release.signature, key_); !verified) return verified;

        const fs::path unpacked = (*staging)->path() / "new";
        if (::mkdir(unpacked.c_str(), 0700) != 0) return util::err("cannot unpack: " + std::string(std::strerror(errno)));
        auto top = extract_package(fd, unpacked);
        if (!top) return util::err(std::move(top).error());
        const fs::path fresh = unpacked / *top;
        // Compares against the version the feed offered, so a validly signed package of another
        // release is not taken for this one.
        if (auto fits = check_app_folder(fresh, ORVANE_IDENTIFIER, release.version); !fits) return fits;

        {
            std::lock_guard lock(g_swap_mutex);
            // Looked at only with the lock held, so the flag cannot change between this test and
            // the swap.
            if (g_closing) return util::err(std::string("Orvane is quitting"));
            if (auto swapped = swap_into_place(fresh, app, (*staging)->path() / "previous"); !swapped) return swapped;
        }
        // The running version keeps its files (it finds its helpers through its own path)
        // until the process ends.
        ::unlink(((*staging)->path() / "package.tar.gz").c_str());
        // Gives up this call's ownership, so returning does not remove the folder the old version
        // was moved to; remove_kept_staging is the counterpart at exit.
        Staging::keep(std::move(staging).value());
        return {};
    }

private:
    util::Result<void, std::string> download(const Release& release, int fd, const OnProgress& progress) {
        std::optional<std::string> refused;
        std::optional<std::uint64_t> total;
        std::uint64_t done = 0;
        // An endless or oversized reply stops here rather than fill the disk; the staging
        // folder, and what was written into it, goes with the failure.
        const SizeLimit limit = size_limit(release);
        const std::string too_large = "download stopped: the package is larger than " + limit.text;
        http::StreamReceiver receiver{
            .on_head = [&](const http::Response& head) {
                if (head.status < 200 || head.status > 299) {
                    refused = "download failed: " + http::status_text(head.status);
                    return false;
                }
                // Stays empty when the header is missing or not plain digits; progress then gets
                // no total, and only the count in on_chunk bounds the download.
                total = plain_length(head.header("Content-Length"));
                if (total && *total > limit.bytes) {
                    refused = too_large;
                    return false;
                }
                return true;
            },
            .on_chunk = [&](std::string_view chunk) {
                // done never exceeds the limit, so the subtraction cannot wrap, as adding the
                // chunk to done might. With a limit of 100 and 90 done, 10 more bytes pass and 11
                // stop the download.
                if (chunk.size() > limit.bytes - done) {
                    refused = too_large;
                    return false;
                }
                if (!util::write_all(fd, chunk)) {
                    refused = "cannot store the download: " + std::string(std::strerror(errno));
                    return false;
                }
                // Counted after the write, so progress reports bytes already handed to the file.
                done += chunk.size();
                if (progress) progress(done, total);
                return true;
            },
        };
        http::Request request;
        request.url = release.url;
        request.headers = {{"Accept", "application/octet-stream"}};
        request.timeout = kRequestTimeout;
        auto sent = http::send_streaming(request, receiver);
        if (refused) return util::err(std::move(*refused));
        if (!sent) return util::err("download failed: " + transport_text(sent.error()));
        return {};
    }

    UpdaterSettings settings_;
    std::string endpoint_;
    PublicKey key_;
};

}  // namespace

// Both the address and the key are parsed here, so a bad build setting shows up when the updater
// is made and not in the middle of an install.
util::Result<std::unique_ptr<Updater>, std::string> build_feed_updater(const UpdaterSettings& settings,
                                                                       const std::string& endpoint) {
    auto url = parse_absolute_url(endpoint);
    if (!url) return util::err("bad update feed address " + endpoint + ": " + url.error());
    if (!is_web_scheme(*url)) return util::err("the update feed must be an http or https address, not " + url->scheme);
    auto key = parse_public_key(settings.public_key);
    if (!key) return util::err(std::move(key).error());
    return std::unique_ptr<Updater>(new FeedUpdater(settings, url->text, *key));
}

// Taking the lock waits for a running swap. An install that gets the lock afterwards sees
// g_closing and returns before it touches the application folder.
void finish_updates_at_exit() {
    {
        std::lock_guard lock(g_swap_mutex);
        g_closing = true;
    }
    remove_kept_staging();
}

}  // namespace update
