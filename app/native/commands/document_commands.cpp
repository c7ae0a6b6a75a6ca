#include "commands/document_commands.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "browser/launcher.hpp"
#include "lang/lang.hpp"
#include "runner/resource_lookup.hpp"
#include "runner/script_runner.hpp"

namespace commands {

namespace {

struct Job {
    const char* script;  // under the resource root
    const char* event;
};

constexpr Job kDocumentJob{"/scripts/translate_doc.py", "doc-progress"};
constexpr Job kImageJob{"/scripts/translate_image.py", "image-progress"};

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
    auto result = runner::run_script_streaming_timeout(runner::python(), args, job.event, std::nullopt);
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
