#pragma once
// A stand-in for the on-device helper `ov-ane`: a small script in a temporary folder of its
// own that records how it was started and answers what the test chose.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"

namespace fakes {

class FakeAne {
public:
    // Answers exit code 0 with empty output until told otherwise.
    FakeAne();

    // The script; give it as the configured helper path.
    const std::filesystem::path& path() const { return path_; }

    // What every later run prints on standard output and error, and its exit code.
    void answer(int exit_code, const std::string& out, const std::string& err = "");
    // Every later run first writes this many bytes to standard error, before it reads any input.
    void flood_before_reading(std::size_t bytes);

    // How often it was started.
    int runs() const;
    // The arguments of the last run (without the program path).
    std::vector<std::string> args() const;
    // The standard input of the last run.
    std::string input() const;

private:
    support::TempDir dir_;
    std::filesystem::path path_;
};

}  // namespace fakes
