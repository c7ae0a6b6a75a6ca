/*
 * Builds the core's errors and words them for the user. The named factories all go through one
 * private constructor, which stores a kind with either a detail string or, for a pair that isn't
 * downloaded, two language codes. No finished sentence is stored: message() composes it from the
 * kind and payload at each call.
 */
#include "error/translate_error.hpp"

#include <algorithm>
#include <cctype>

#include "lang/lang.hpp"

namespace error {

namespace {

// The name shown for a code of a missing pair: its English name, the validated code in
// upper case when the table does not know it, or nothing when it is not a code at all.
std::string pair_name(const std::string& stored) {
    // A code that is refused yields an empty name rather than an error, so message() can still
    // finish.
    auto code = lang::Lang::from_code(stored);
    if (!code) return "";
    if (auto name = lang::lang_name(code->code())) return *name;
    std::string upper = code->code();
    // Taking unsigned char matters, as std::toupper is undefined for negative values other than
    // EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

}  // namespace

TranslateError::TranslateError(Kind kind, std::string detail, std::string from, std::string to)
    : kind_(kind), detail_(std::move(detail)), from_(std::move(from)), to_(std::move(to)) {}

TranslateError TranslateError::Unreachable(std::string s) { return {Kind::Unreachable, std::move(s)}; }
TranslateError TranslateError::ModelNotServed(std::string s) { return {Kind::ModelNotServed, std::move(s)}; }
TranslateError TranslateError::BadResponse(std::string s) { return {Kind::BadResponse, std::move(s)}; }
TranslateError TranslateError::Message(std::string s) { return {Kind::Message, std::move(s)}; }
TranslateError TranslateError::AneUnavailable(std::string s) { return {Kind::AneUnavailable, std::move(s)}; }
TranslateError TranslateError::Config(std::string s) { return {Kind::Config, std::move(s)}; }
TranslateError TranslateError::NotDownloaded(std::string from, std::string to) {
    // detail_ stays empty for this kind; the codes are kept exactly as passed in.
    return {Kind::NotDownloaded, {}, std::move(from), std::move(to)};
}

std::string TranslateError::message() const {
    switch (kind_) {
        case Kind::Unreachable:
            return "Nimbo not reachable on " + detail_ + ". Is the Nimbo server running?";
        case Kind::ModelNotServed:
            return "Nimbo model '" + detail_ + "' not served. Load it in Nimbo or change `model` in config.toml";
        case Kind::BadResponse:
            return "Nimbo returned an unexpected response: " + detail_;
        case Kind::Message:
            return detail_;
        case Kind::AneUnavailable:
            return "On-device translation unavailable: " + detail_;
        case Kind::NotDownloaded:
            // The brackets repeat the stored codes unchanged, so a pair stays identifiable even
            // when a name comes back empty. A valid code "xyz" without a table entry would show as
            // XYZ before the brackets and xyz inside.
            return pair_name(from_) + " -> " + pair_name(to_) + " is not downloaded on this computer [" + from_ + ">" +
                   to_ + "]";
        case Kind::Config:
            return "config error: " + detail_;
    }
    // Reached only if kind_ holds a value outside the enumerators handled above.
    return detail_;
}

}  // namespace error
