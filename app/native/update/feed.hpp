#pragma once
// The update feed: one JSON object naming the newest release.
//
//   {"version": "2.7.46", "url": "https://…/orvane-2.7.46.tar.gz",
//    "signature": "<the whole .minisig file>", "size": 31457280, "notes": "…"}
//
// `version` is a semantic version (one leading "v" allowed), `url` an absolute http or https
// address, `size` the package's size in bytes (optional: it bounds the download and is
// checked against the free space), `notes` optional text shown nowhere; other keys are ignored.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "update/updater.hpp"
#include "util/result.hpp"

namespace update {

// Feeds larger than this are refused unread.
inline constexpr std::size_t kMaxFeedBytes = 1u << 20;

// The release the feed offers when it is strictly newer than `current_version`, nothing when
// it is not, or the error naming what is wrong with the feed.
util::Result<std::optional<Release>, std::string> read_feed(std::string_view body, std::string_view current_version);

}  // namespace update
