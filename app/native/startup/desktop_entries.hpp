#pragma once
// Points the user's desktop entries (the launchers of the desktop's menu, dash or panel) that
// still name an old copy of the application at the bundle's new path.
//
// An entry is repointed when its Exec (any of its arguments), TryExec or Icon (localised or not)
// names a path inside an old copy; that value then names the same place inside the new copy.
// Every other line of the entry, and every line's end (LF or CR LF), stays as it was, and the
// file is replaced atomically. An old copy that is a symbolic link counts as the link only:
// entries naming the folder it points at are left alone.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "startup/bundle_versioning.hpp"

namespace startup {

// The entry's text with its Exec, TryExec and Icon values repointed from `old_paths` to
// `new_path`; nothing when no value points into an old path.
std::optional<std::string> repoint_entry(std::string_view text, const std::filesystem::path& new_path,
                                         const std::vector<std::filesystem::path>& old_paths);

// Repoints every entry ("*.desktop", in the folder and its subfolders; links are not followed)
// and logs "versioned name: desktop entries repointed: {count}"; an entry that cannot be
// rewritten is logged on its own line and left as it is. A missing folder holds no entries.
void repoint_desktop_entries(const std::filesystem::path& applications, const std::filesystem::path& new_path,
                             const std::vector<std::filesystem::path>& old_paths, const Log& log);

}  // namespace startup
