#pragma once
// Unpacking a downloaded package (a gzip-compressed tar holding one application folder) and
// checking that it is the application on offer.
//
// Extraction writes only below the folder it is given: absolute names, "..", hard links,
// devices, FIFOs and sockets are refused, a symbolic link may point only within the new
// application folder, nothing is ever written through a link, no owner is restored and the
// set-user-id, set-group-id and sticky bits are dropped.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace update {

// Unpacks the package held by the open file `fd` (read from its start) into the empty folder
// `into`; answers the name of the one top-level "*.app" folder. On failure `into` may hold a
// part of the package: the caller removes it.
util::Result<std::string, std::string> extract_package(int fd, const std::filesystem::path& into);

// Checks the unpacked application folder: Contents/Info.plist names `identifier` and a version
// equal to `version` (as semantic versions), and Contents/MacOS/orvane is an executable file.
util::Result<void, std::string> check_app_folder(const std::filesystem::path& app, std::string_view identifier,
                                                 std::string_view version);

}  // namespace update
