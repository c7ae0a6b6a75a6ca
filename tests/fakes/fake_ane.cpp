/*
 * Plays the helper with a shell script that shares one folder with the test. The script leaves
 * runs, args and input there for the readers below, and takes out, err, code and flood from it at
 * each start, so a changed answer applies to the next run without rewriting the script.
 */
#include "fakes/fake_ane.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <algorithm>

#include "support/terminated_parts.hpp"

namespace fakes {

namespace {

// Arguments are stored NUL-separated, so any text survives the round trip.
constexpr const char* kScript = R"sh(#!/bin/sh
d=$(dirname "$0")
echo run >> "$d/runs"
: > "$d/args"
for a in "$@"; do printf '%s\000' "$a" >> "$d/args"; done
if [ -s "$d/flood" ]; then head -c "$(cat "$d/flood")" /dev/zero | tr '\000' x >&2; fi
cat > "$d/input"
cat "$d/out"
cat "$d/err" >&2
exit "$(cat "$d/code")"
)sh";

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

FakeAne::FakeAne() : path_(dir_.path() / "ov-ane") {
    write_file(path_, kScript);
    ::chmod(path_.c_str(), 0755);
    answer(0, "");
    // An empty file fails the script's `-s` check, so no flood is written by default.
    write_file(dir_.path() / "flood", "");
}

void FakeAne::answer(int exit_code, const std::string& out, const std::string& err) {
    write_file(dir_.path() / "code", std::to_string(exit_code));
    write_file(dir_.path() / "out", out);
    write_file(dir_.path() / "err", err);
}

void FakeAne::flood_before_reading(std::size_t bytes) { write_file(dir_.path() / "flood", std::to_string(bytes)); }

int FakeAne::runs() const {
    std::string lines = read_file(dir_.path() / "runs");
    // The script appends one line per start; before the first, the missing file reads as empty and
    // gives 0.
    return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
}

std::vector<std::string> FakeAne::args() const {
    return support::terminated_parts(read_file(dir_.path() / "args"), '\0');
}

std::string FakeAne::input() const { return read_file(dir_.path() / "input"); }

}  // namespace fakes
