/*
 * Runs one Python script in two ways: check_models collects its output and parses it as a single
 * JSON value, while install_models leaves running and reporting to the streaming runner. Both ask
 * install_script for the path on each call.
 */
#include "models/local_models.hpp"

#include "runner/resource_lookup.hpp"
#include "runner/script_child.hpp"
#include "runner/script_runner.hpp"

namespace models {

std::string install_script() { return runner::ov_root() + "/scripts/install_models.py"; }

util::Result<nlohmann::ordered_json, std::string> check_models() {
    runner::ScriptCommand command{runner::python(), {install_script(), "--check"}, /*inherit_stdin=*/false};
    // The callback ignores its text, since only the collected output is used below.
    auto ran = runner::run_script_child(command, [](const std::string&) {});
    if (!ran) return util::err("could not check the models: " + ran.error().reason);
    try {
        return nlohmann::ordered_json::parse(ran->out);
    } catch (const nlohmann::json::exception& e) {
        return util::err("unexpected reply from the model checker: " + std::string(e.what()));
    }
}

util::Result<std::string, std::string> install_models() {
    return runner::run_script_streaming_timeout(runner::python(), {install_script()}, "models-progress",
                                                std::nullopt);
}

}  // namespace models
