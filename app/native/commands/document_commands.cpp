#include "commands/document_commands.hpp"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

#include "browser/launcher.hpp"
#include "lang/lang.hpp"
#include "runner/resource_lookup.hpp"
#include "runner/script_runner.hpp"
#include "util/test_switch.hpp"

namespace commands {

namespace {

struct Job {
    const char* script;  // under the resource root
    const char* event;
};

constexpr Job kDocumentJob{"/scripts/translate_doc.py", "doc-progress"};
constexpr Job kImageJob{"/scripts/translate_image.py", "image-progress"};

// How long a job may go without a progress line. The scripts read a whole file (recognising the
// text of its scanned pages) before their first line, so beyond the time to start the
// interpreter and its libraries the silence they need grows with the file; once translating,
// every answer of the model is a line of its own.
struct Allowance {
    double startup_seconds;
    double seconds_per_megabyte;
};

constexpr Allowance kAllowance{300, 120};

// Tests give jobs a few seconds rather than minutes: "STARTUP,PER_MEGABYTE" in seconds.
Allowance allowance() {
    auto value = util::test_switch("OV_TEST_JOB_ALLOWANCE");
    if (!value) return kAllowance;
    Allowance given{};
    const char* end = value->data() + value->size();
    auto [comma, first] = std::from_chars(value->data(), end, given.startup_seconds);
    if (first != std::errc() || comma == end || *comma != ',') return kAllowance;
    auto [rest, second] = std::from_chars(comma + 1, end, given.seconds_per_megabyte);
    if (second != std::errc() || rest != end) return kAllowance;
    return given;
}

// A file that cannot be measured gets the start-up allowance only; the script then fails on it
// at once anyway.
runner::Timeout allowance_for(const std::string& path) {
    const Allowance given = allowance();
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    const double megabytes = ec ? 0.0 : static_cast<double>(bytes) / (1024.0 * 1024.0);
    return runner::Timeout(given.startup_seconds + given.seconds_per_megabyte * megabytes);
}

// Only a file that is really there is handed to the desktop's opener; anything else the script
// printed is answered but not opened.
bool openable(const std::string& result) {
    std::filesystem::path path(result);
    std::error_code ec;
    return path.is_absolute() && std::filesystem::is_regular_file(path, ec);
}

// The script answers the path it wrote as its last line of output, so a path holding a line
// break would come back cut at the break, naming a file that was never written.
bool has_line_break(const std::string& path) { return path.find_first_of("\n\r") != std::string::npos; }

util::Result<std::string, std::string> run_job(const Job& job, const std::string& path, const std::string& target,
                                               std::optional<bool> use_vl) {
    if (has_line_break(path)) return util::err("file names with a line break are not supported: " + path);
    if (!std::filesystem::path(path).is_absolute()) return util::err("not an absolute path: " + path);
    if (!lang::is_language_code(target)) return util::err("not a language code: " + target);

    std::vector<std::string> args{runner::ov_root() + job.script, path, target};
    if (use_vl == false) args.emplace_back("--no-vl");
    auto result = runner::run_script_while_progressing(runner::python(), args, job.event, allowance_for(path));
    if (!result) return result;

    // Opened without waiting; a desktop that cannot open it changes nothing in the answer.
    if (openable(result.value())) (void)browser::launcher().start({browser::kOpenProgram, result.value()});
    return result;
}

}  // namespace

void translate_document_cmd(Call call, std::string path, std::string target, std::optional<bool> use_vl) {
    call.blocking([path = std::move(path), target = std::move(target), use_vl] {
        return run_job(kDocumentJob, path, target, use_vl);
    });
}

void translate_image_cmd(Call call, std::string path, std::string target, std::optional<bool> use_vl) {
    call.blocking([path = std::move(path), target = std::move(target), use_vl] {
        return run_job(kImageJob, path, target, use_vl);
    });
}

}  // namespace commands
