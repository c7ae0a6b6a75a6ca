#pragma once
// Release versions as the update feed and a package's Info.plist write them: semantic versions,
// compared by their precedence.

#include <optional>
#include <string>
#include <string_view>

#include "context/semver.hpp"

namespace update {

// A semantic version, with one leading "v" allowed ("v2.7.46"); nothing when it does not parse.
std::optional<context::SemVer> parse_release_version(std::string_view text);

// Semantic-version precedence: negative when a comes first, 0 when equal, positive when a comes
// later. A pre-release comes before its release; build metadata is ignored.
int compare_precedence(const context::SemVer& a, const context::SemVer& b);

}  // namespace update
