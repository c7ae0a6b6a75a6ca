#pragma once
// The on-device language packs, reached through the helper `ov-ane`: which languages the user
// wants, whether their pairs are ready, and asking the system to fetch them. Every function
// waits for the helper without a time limit: call them on the blocking pool.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace models {

using Strings = std::vector<std::string>;
// JSON values as a helper printed them, one a line; objects keep the order of their keys.
using JsonLines = std::vector<nlohmann::ordered_json>;

struct LangPack {
    // Exactly as the helper reported it.
    std::string code;
    // One of the wanted languages.
    bool checked = false;
    // Checked, and the helper reports its pairs with the other checked codes as installed or
    // unsupported (or there are no other checked codes).
    bool ready = false;

    friend bool operator==(const LangPack&, const LangPack&) = default;
};

struct LangPacks {
    // The user has stored a language choice.
    bool asked = false;
    // In the helper's order.
    std::vector<LangPack> langs;

    friend bool operator==(const LangPacks&, const LangPacks&) = default;
};

void to_json(nlohmann::ordered_json& out, const LangPack& pack);
void to_json(nlohmann::ordered_json& out, const LangPacks& packs);

inline constexpr std::string_view kHelperMissing = "the on-device helper is missing from this install";

// The stored choice when there is one (even empty); otherwise "en", "fr", "zh", "zh-tw" and
// then the preferred languages of the system, in order.
Strings wanted_languages(const std::optional<Strings>& stored, const Strings& preferred);

// Every line of the output that is a JSON value by itself, in order; other lines are skipped.
JsonLines json_lines(std::string_view output);

// The language packs as `helper` reports them for the given choice. No helper: `asked` true
// and no languages. A helper that fails or answers unexpectedly gives no languages, or a
// pack that is not ready; never an error.
LangPacks language_packs(const std::optional<Strings>& stored, const std::optional<std::filesystem::path>& helper,
                         const Strings& preferred);

// Runs the helper with "prepare" and the two arguments and answers its JSON lines. Fails with
// "cannot open the system's package installer: {system error text}" when it cannot be run.
util::Result<JsonLines, std::string> run_prepare(const std::filesystem::path& helper, const std::string& first,
                                                const std::string& second);

// For the page, with the stored choice, the configured helper and the system's languages.
LangPacks current_language_packs();

// Asks the system to fetch the pair src -> tgt. Both must be language codes ("not a language
// code: {value}" otherwise; nothing is run then); they reach the helper in their normal form.
// Fails with kHelperMissing or run_prepare's error.
util::Result<JsonLines, std::string> prepare_pair(const std::string& src, const std::string& tgt);

// Stores `langs` as the language choice (order and duplicates kept), then asks the system to
// fetch every pair among them (nothing is run for fewer than two). Fails with the settings
// write error, kHelperMissing (the choice stays stored) or run_prepare's error.
util::Result<JsonLines, std::string> prepare_langpacks(const Strings& langs);

}  // namespace models
