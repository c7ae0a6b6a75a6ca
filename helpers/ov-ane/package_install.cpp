#include "package_install.hpp"

#include <unistd.h>

#include <optional>

#include "process/process.hpp"
#include "util/test_switch.hpp"
#include "util/text.hpp"

namespace ov_ane {

namespace {

bool runnable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The last line of the tool's messages that is not blank.
std::string last_message(const process::Output& output) {
    // The error stream is searched first, so ordinary output supplies the reason only when the
    // tool wrote no error text.
    for (const std::string* stream : {&output.err, &output.out}) {
        if (auto line = util::last_non_blank_line(*stream)) return std::string(util::trim(*line));
    }
    if (output.status.signal) return "stopped by signal " + std::to_string(*output.status.signal);
    return "exit status " + std::to_string(output.status.code.value_or(-1));
}

util::Result<void, std::string> run_tool(process::Command command) {
    const std::string tool = command.program.string();
    auto ran = process::run(command);
    if (!ran) return util::err("cannot run " + tool + ": " + ran.error());
    if (!ran->status.success()) return util::err(tool + " did not install them: " + last_message(*ran));
    return {};
}

}  // namespace

util::Result<void, std::string> install_packages(const std::vector<std::string>& packages) {
    std::vector<std::string> args = {"install", "-y"};
    args.insert(args.end(), packages.begin(), packages.end());

    std::string pkcon = util::test_switch("OV_PKCON").value_or("/usr/bin/pkcon");
    if (runnable(pkcon)) return run_tool(process::Command{pkcon, args, std::nullopt});

    auto stand_in = util::test_switch("OV_APT_GET");
    if (stand_in || ::geteuid() == 0) {
        process::Command command{stand_in.value_or("/usr/bin/apt-get"), args, std::nullopt};
        // Keeps debconf from stopping the installation with its questions, which -y does not
        // answer.
        command.env = {{"DEBIAN_FRONTEND", "noninteractive"}};
        return run_tool(std::move(command));
    }
    return util::err("PackageKit (pkcon, Debian package packagekit-tools) is not installed, and apt-get needs "
                     "administrator rights");
}

}  // namespace ov_ane
