#pragma once
// What the translation and language-pair commands share: their exit codes, reading language
// codes from the command line, and printing answers and failures.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov_ane {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// A language pair that `prepare` can install; the error line then begins
// "ov-ane: <source>-><target> ".
inline constexpr int kExitPairMissing = 5;

// Prints the usage line on standard error and answers kExitUsage.
int usage();

// Prints "ov-ane: {message}" on standard error and answers `code`.
int exit_with(int code, const std::string& message);

// One JSON value on one line of standard output.
void print(const nlohmann::ordered_json& value);

// The code as the application writes it ("EN" -> "en"); nothing when it is not one.
std::optional<std::string> valid_code(std::string_view text);

// A comma-joined list of codes; empty entries are skipped, an invalid one fails the list.
std::optional<std::vector<std::string>> code_list(std::string_view joined);

}  // namespace ov_ane
