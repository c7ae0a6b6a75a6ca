#pragma once
// Where the helper scripts and executables live, which interpreter runs them, and the PATH
// they get. Each lookup reads the environment and the file system afresh on every call and
// never fails: each ends in a fixed fallback. Any thread may call them.

#include <string>

namespace runner {

// The resource root holding scripts/, browser/, python/ and the helper executables:
// OV_ROOT when set to non-blank text (used exactly as set), else the Resources folder of the
// bundle around the running executable when it holds scripts/, else the checkout's resources/.
std::string ov_root();

// The interpreter for every helper script: OV_PYTHON (trimmed) when it names something that
// exists, else the interpreter under the resource root, else the first of a few fixed system
// interpreters, else the bare name "python3".
std::string python();

// PATH for every helper process: fixed tool folders first (the build's own executable folder,
// where `ov` lies, at the head), then the inherited PATH.
std::string script_path_env();

}  // namespace runner
