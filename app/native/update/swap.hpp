#pragma once
// Putting a new application folder in place of the installed one in one step.

#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace update {

enum class SwapMethod {
    // renameat2 with RENAME_EXCHANGE; falls back to the pair of renames where the file
    // system refuses it.
    exchange,
    // Only the pair of renames (for tests of the fallback).
    rename_pair,
};

// Swaps `fresh` into `installed`; the old folder ends up at `old_place`, which must not exist
// yet. Both must lie on one file system. With the pair of renames, a failure of the second
// puts the old folder back. On failure `installed` is unchanged.
util::Result<void, std::string> swap_into_place(const std::filesystem::path& fresh, const std::filesystem::path& installed,
                                                const std::filesystem::path& old_place,
                                                SwapMethod method = SwapMethod::exchange);

}  // namespace update
