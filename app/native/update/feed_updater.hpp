#pragma once
// The updater that reads the signed feed over HTTP(S) and installs into the application folder.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "update/updater.hpp"

namespace update {

// The feed request and the download, each as a whole.
inline constexpr std::chrono::seconds kRequestTimeout{20};

// No package of Orvane comes near this: a download that passes it is stopped and removed.
inline constexpr std::uint64_t kMaxPackageBytes = 512ull << 20;
// Room allowed beyond a size the feed declares, so that the limit never stops a package the
// feed describes; the signature decides whether it is the right one.
inline constexpr std::uint64_t kDeclaredSizeMargin = 1ull << 20;

// An updater on `endpoint`. Fails when the address is not http or https, or the public key
// does not read.
util::Result<std::unique_ptr<Updater>, std::string> build_feed_updater(const UpdaterSettings& settings,
                                                                       const std::string& endpoint);

// Waits for a swap under way, then keeps any further one from starting, and removes the
// swapped-out version. The last step of the process.
void finish_updates_at_exit();

}  // namespace update
