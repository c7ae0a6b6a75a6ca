#pragma once
// The updater: what checks the feed, downloads a release, verifies it and puts it in place of
// the installed application folder. One small interface, so that the timer, the focus check
// and the commands can be tested against a fake; the real one is feed_updater.hpp.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "update/minisign.hpp"
#include "util/result.hpp"

namespace update {

// Built once at start from the application context and this process (tests build their own).
struct UpdaterSettings {
    // The feed address the build names (OV_UPDATE_FEED replaces it at run time).
    std::string endpoint;
    // Base64 of the minisign public-key file. Never read from the environment: the key alone
    // decides what may be installed.
    std::string public_key;
    // "2.7.45".
    std::string current_version;
    // The application folder ("Orvane 2.7.45.app") this process runs from; none in a
    // development build.
    std::optional<std::filesystem::path> app_folder;
    // The running executable as it was at start.
    std::filesystem::path executable;
};

// A newer version on offer.
struct Release {
    std::string version;
    // Absolute http(s) address of the package.
    std::string url;
    Signature signature;
    // The package's size in bytes, when the feed declares it.
    std::optional<std::uint64_t> size{};
};

// Called for each received piece of the package: bytes so far, and the Content-Length when
// the reply gave a plain decimal one.
using OnProgress = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

class Updater {
public:
    virtual ~Updater() = default;
    // Reads the feed: a strictly newer release, nothing, or the error text.
    virtual util::Result<std::optional<Release>, std::string> check() = 0;
    // Whether an install could succeed at all here; answered before anything is downloaded.
    virtual util::Result<void, std::string> can_install() = 0;
    // Downloads `release`, verifies it and swaps it in; the installed folder is untouched on
    // any failure.
    virtual util::Result<void, std::string> install(const Release& release, const OnProgress& progress) = 0;
};

// Makes an updater for the settings with `endpoint` as its only feed address; the error text
// when it cannot be built.
using UpdaterBuilder = std::function<util::Result<std::unique_ptr<Updater>, std::string>(
    const UpdaterSettings& settings, const std::string& endpoint)>;

}  // namespace update
