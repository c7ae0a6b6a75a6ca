#pragma once
// Where the helper scripts and executables live, which interpreter runs them, and the
// environment they get. Each lookup reads the environment and the file system afresh on every
// call and never fails: each ends in a fixed fallback. Any thread may call them.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner {

// The resource root holding scripts/, browser/, python/ and the helper executables:
// OV_ROOT when set to non-blank text (used exactly as set), else the Resources folder of the
// bundle around the running executable when it holds scripts/, else the checkout's resources/
// when the running executable is the build's own, else that Resources folder all the same
// (an installed copy never reaches into a checkout).
std::string ov_root();

// The fixed places searched for an interpreter, in order. Debian's own comes first: the helper
// scripts rely on its python3-* packages, which another python3 cannot import.
inline constexpr std::string_view kSystemPythons[] = {
    "/usr/bin/python3", "/opt/anaconda3/bin/python3", "/opt/homebrew/bin/python3", "/usr/local/bin/python3"};

// The interpreter for every helper script: OV_PYTHON (trimmed) when it names something that
// exists, else the interpreter under the resource root, else the first of kSystemPythons that
// exists, else the bare name "python3".
std::string python();

// The same with the fixed places given (tests stand fixture folders in for them).
std::string python_among(std::span<const std::string_view> fixed_places);

// PATH for every helper process: the running executable's own folder first (where `ov` lies:
// the build's bin/ in a developer's run, the installed folder otherwise), a few fixed tool
// folders, then the inherited PATH.
std::string script_path_env();

// The environment entries every helper process gets on top of the inherited environment:
// PATH (script_path_env) and the build's choice about test switches.
std::vector<std::pair<std::string, std::string>> helper_env();

}  // namespace runner
