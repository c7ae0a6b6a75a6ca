#pragma once
// The language-pair commands of `ov-ane`:
//
//   languages                 the JSON array of the installed modes' languages
//   status CODE OTHERS        {"other": "installed"|"supported"|"unsupported", ...}: whether a
//                             route joins CODE and each other language in either direction
//   prepare SOURCES TARGETS   installs the packages every missing direction needs (from our
//                             own table only), then prints one JSON line per direction
//
// Each answers 0, or kExitUsage for bad arguments.

#include <string>
#include <vector>

namespace ov_ane {

int languages(const std::vector<std::string>& args);
int status(const std::vector<std::string>& args);
int prepare(const std::vector<std::string>& args);

}  // namespace ov_ane
