#pragma once
// The document and picture translation jobs: thin shells around the helper-script runner. Each
// runs its script for as long as it makes progress, passes its progress lines to the page as
// events, opens the file the script wrote and answers its path, or answers the runner's error
// unchanged. A job that writes no progress line for its allowance (five minutes to start, plus
// two per megabyte of the input) is killed with all it started, and answers "stopped
// after {N} s: no progress for {M} s"; each progress line gives it its whole allowance again.

#include <optional>
#include <string>

#include "commands/call.hpp"

namespace commands {

// scripts/translate_doc.py with `path` and `target`, and "--no-vl" when `use_vl` is false;
// progress as "doc-progress". Refused before anything starts: a `path` holding a line break
// ("file names with a line break are not supported: {path}"), a `path` that is not absolute
// ("not an absolute path: {path}") and a `target` that is not a language code ("not a language
// code: {target}"), which the script would otherwise take for an option.
void translate_document_cmd(Call call, std::string path, std::string target, std::optional<bool> use_vl);

// The same with scripts/translate_image.py and "image-progress".
void translate_image_cmd(Call call, std::string path, std::string target, std::optional<bool> use_vl);

}  // namespace commands
