#pragma once
// One test's surroundings for the speech commands: a temporary HOME whose config.toml names a
// stand-in on-device helper, and a private runtime folder of its own.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../commands/command_support.hpp"
#include "../runner/script_files.hpp"
#include "support/scoped_env.hpp"

namespace speech_fixture {

class Surroundings {
public:
    Surroundings() : runtime_env_("XDG_RUNTIME_DIR", runtime_.path().string()) {
        ::chmod(runtime_.path().c_str(), 0700);
        command_support::write_config(home_.path(), "http://127.0.0.1:9", "[ane]\nenabled = false\nhelper = \"" +
                                                                              helper_path().string() + "\"\n");
    }

    // Writes the stand-in helper: a /bin/sh script; "$d" in it is a folder for its notes.
    void helper(const std::string& body) {
        script_files::write_script(bin(), "ov-ane", "d='" + notes().string() + "'\n" + body);
    }
    std::filesystem::path helper_path() const { return home_.path() / "bin/ov-ane"; }
    std::filesystem::path bin() const { return home_.path() / "bin"; }
    std::filesystem::path notes() const {
        std::filesystem::create_directories(home_.path() / "notes");
        return home_.path() / "notes";
    }
    std::string note(const std::string& name) const { return script_files::read_text(notes() / name); }
    const std::filesystem::path& home() const { return home_.path(); }
    std::filesystem::path private_folder() const { return runtime_.path() / "orvane"; }

private:
    support::TempHome home_;
    support::TempDir runtime_;
    support::ScopedEnv runtime_env_;
};

}  // namespace speech_fixture
