#pragma once
// The local models of the helper scripts, checked and installed by scripts/install_models.py
// under the resource root, run with python() and script_path_env(). Both block until the
// script ends (no time limit): call them on the blocking pool.

#include <string>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace models {

// The script's path under the current resource root.
std::string install_script();

// Runs the script with "--check" and answers the JSON value it printed, unchanged (its exit
// status is not looked at). Errors: "could not check the models: {system error text}" when it
// cannot be started or waited for; "unexpected reply from the model checker: {reader's
// message}" when its output is not one JSON value.
util::Result<nlohmann::ordered_json, std::string> check_models();

// Runs the script through the helper-script runner (progress lines as "models-progress"
// events, no time-out) and answers the runner's outcome unchanged.
util::Result<std::string, std::string> install_models();

}  // namespace models
