/*
 * Walks the members of a settings object in order and returns the text for the first one that is
 * wrong, or nothing when they all pass. The member's name picks its check, and a name that matches
 * none is itself a fault. Absent members are not reported, so an empty object passes.
 */
#include "settings_check.hpp"

#include <algorithm>
#include <array>
#include <regex>

namespace voxen_server {

namespace {

constexpr std::size_t kMaxCode = 35;
constexpr std::array<const char*, 5> kBooleans = {"selfNotes", "sentNotes", "smsEnabled", "voicemailEnabled", "voicemailWA"};

bool is_language_code(const nlohmann::ordered_json& code) {
    // Lower-case groups joined by single hyphens: "pt-br" matches, while "pt-BR" and "en-" do not.
    static const std::regex shape("[a-z]+(-[a-z]+)*");
    if (!code.is_string()) return false;
    const auto& text = code.get_ref<const std::string&>();
    // The size test comes first, so the regex runs only on text of at most 35 bytes.
    return text.size() <= kMaxCode && std::regex_match(text, shape);
}

std::optional<std::string> language_list_fault(const std::string& name, const nlohmann::ordered_json& value,
                                               std::optional<std::size_t> limit) {
    if (!value.is_array()) return name + " must be a list of language codes";
    // With a limit of 3, three codes pass and a fourth is refused; duplicates count too.
    if (limit && value.size() > *limit) return name + " holds more than " + std::to_string(*limit) + " languages";
    for (const auto& code : value) {
        if (!is_language_code(code)) return name + " must be a list of language codes";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> settings_fault(const nlohmann::ordered_json& settings) {
    for (const auto& [name, value] : settings.items()) {
        if (name == "mode") {
            // A number or null differs from both strings, so it is refused here without a type
            // check.
            if (value != "chat" && value != "self") return std::string(R"(mode must be "chat" or "self")");
        } else if (std::find(kBooleans.begin(), kBooleans.end(), name) != kBooleans.end()) {
            if (!value.is_boolean()) return name + " must be true or false";
        } else if (name == "languages") {
            if (auto fault = language_list_fault(name, value, std::nullopt)) return fault;
        } else if (name == "sentLanguages") {
            if (auto fault = language_list_fault(name, value, kMaxSentLanguages)) return fault;
        } else {
            return "unknown member: " + name;
        }
    }
    return std::nullopt;
}

}  // namespace voxen_server
