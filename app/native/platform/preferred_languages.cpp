/*
 * Turns locale names into language tags, and tags into the application's codes. Text from the
 * environment passes through util::utf8_lenient, then piece by piece through locale_to_tag, whose
 * empty result means "skip this one". The other two functions build on the resulting list, so
 * order and filtering are settled in one place.
 */
#include "platform/preferred_languages.hpp"

#include <array>
#include <cstdlib>

#include "util/text.hpp"

namespace platform {

namespace {

// Chinese tags carry their script; a locale names only the region.
std::string chinese_script(std::string_view region) {
    if (region == "TW" || region == "HK" || region == "MO") return "Hant";
    if (region == "CN" || region == "SG") return "Hans";
    return {};
}

}  // namespace

std::string locale_to_tag(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    std::string_view base = locale.substr(0, locale.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX") return {};
    std::string_view language = base.substr(0, base.find('_'));
    // The size test keeps substr in range: for "de", language and base are both 2 long, and
    // substr(3) would throw.
    std::string_view region =
        language.size() < base.size() ? base.substr(language.size() + 1) : std::string_view();
    std::string tag(language);
    if (language == "zh") {
        // A region outside the table adds no script, so "zh_XX" becomes "zh-XX" and a bare "zh"
        // stays "zh".
        if (std::string script = chinese_script(region); !script.empty()) tag += "-" + script;
    }
    if (!region.empty()) tag += "-" + std::string(region);
    return tag;
}

std::vector<std::string> preferred_language_tags() {
    std::vector<std::string> tags;
    auto add = [&](std::string_view locale) {
        if (std::string tag = locale_to_tag(locale); !tag.empty()) tags.push_back(std::move(tag));
    };
    static constexpr std::array<const char*, 4> kVariables{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        if (value == nullptr) continue;
        std::string text = util::utf8_lenient(value);
        if (std::string_view(name) != "LANGUAGE") {
            add(text);
            continue;
        }
        std::string_view rest(text);
        // Adding before testing for the end takes the last piece too: "fr::de" gives "fr", an
        // empty piece that add drops, then "de".
        while (true) {
            std::size_t colon = rest.find(':');
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return tags;
}

std::string system_language() {
    auto tags = preferred_language_tags();
    return tags.empty() ? std::string() : tags.front();
}

std::vector<std::string> mac_languages() {
    std::vector<std::string> codes;
    for (const auto& tag : preferred_language_tags()) {
        // The script decides, not the region: "zh_HK" became "zh-Hant-HK" and gives "zh-tw", while
        // "zh_CN" falls through to "zh".
        if (tag.starts_with("zh-Hant")) {
            codes.emplace_back("zh-tw");
            continue;
        }
        std::string primary = util::to_lower_unicode(std::string_view(tag).substr(0, tag.find('-')));
        if (!primary.empty()) codes.push_back(std::move(primary));
    }
    return codes;
}

}  // namespace platform
