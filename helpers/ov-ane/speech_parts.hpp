#pragma once
// Cutting a long text into parts that are spoken side by side and joined again: each cut falls
// where a sentence or a paragraph ends, so the pause between two parts is one the voice makes
// there anyway.

#include <cstddef>
#include <string_view>
#include <vector>

namespace ov_ane {

// At most `parts` pieces of `text`, in order and together the whole of it, each about as long
// as the others unless the sentence ends fall unevenly; every piece holds more than white
// space. A text without a sentence end past its first part's length stays one piece.
std::vector<std::string_view> split_at_sentence_ends(std::string_view text, std::size_t parts);

}  // namespace ov_ane
