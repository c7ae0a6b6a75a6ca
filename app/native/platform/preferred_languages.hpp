#pragma once
// The user's preferred languages, read from the locale environment: LANGUAGE (a
// colon-separated list), then LC_ALL, LC_MESSAGES and LANG, in that order. The C and POSIX
// locales name no language and are skipped. Reads the environment afresh on every call;
// never fails; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A locale name as a language tag: "fr_FR.UTF-8" -> "fr-FR", "de" -> "de". Chinese locales
// name their script as tags do ("zh_TW" -> "zh-Hant-TW", "zh_CN" -> "zh-Hans-CN"). Empty for
// the C and POSIX locales and for an empty name.
std::string locale_to_tag(std::string_view locale);

// Every preferred language as a tag, in order, duplicates kept.
std::vector<std::string> preferred_language_tags();

// The first preferred language tag, "" when there is none.
std::string system_language();

// The preferred languages as the application's codes: the lower-cased primary subtag
// ("en-US" -> "en"), except that tags beginning "zh-Hant" give "zh-tw". Order and duplicates kept.
std::vector<std::string> mac_languages();

}  // namespace platform
