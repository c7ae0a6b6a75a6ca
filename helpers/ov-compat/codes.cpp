/*
 * Translates language codes both ways: client codes are lower-cased, folded through a variant
 * table and checked against the known languages, while reported codes are cut to their primary
 * part and upper-cased.
 */
#include "codes.hpp"

#include <algorithm>
#include <map>

#include "lang/lang.hpp"

namespace compat_server {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::optional<std::string> our_code(std::string_view client_code) {
    static const std::map<std::string, std::string, std::less<>> kVariants = {
        {"en-us", "en"}, {"en-gb", "en"}, {"pt-br", "pt"}, {"pt-pt", "pt"},   {"zh-hans", "zh"},
        {"zh-cn", "zh"}, {"zh-hant", "zh-tw"}, {"zh-tw", "zh-tw"}, {"nb", "no"},
    };
    std::string code = lower(client_code);
    // A code outside the table passes through lower-cased, so "ZH-HANT" becomes "zh-tw" and "DE"
    // becomes "de".
    if (auto found = kVariants.find(code); found != kVariants.end()) code = found->second;
    // "auto" is refused here, so callers recognise a detection request with asks_detection.
    if (!lang::lang_name(code) || code == "auto") return std::nullopt;
    return code;
}

bool asks_detection(const std::optional<std::string>& source) {
    return !source || source->empty() || lower(*source) == "auto";
}

std::string deepl_code(std::string_view code) {
    // Without a hyphen find gives npos, and substr then keeps the whole code.
    std::string primary(code.substr(0, code.find('-')));
    std::transform(primary.begin(), primary.end(), primary.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return primary;
}

}  // namespace compat_server
