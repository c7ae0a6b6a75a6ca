/*
 * Turns the user's language choice and the helper's JSON replies into packs with their ready
 * flags, and runs the helper's prepare command. Reading starts in current_language_packs:
 * language_packs asks the helper for its codes, then for the pair states of each checked code that
 * has others beside it. Preparing ends in run_prepare, whose output is parsed line by line. A
 * helper that fails while packs are read only shows up as missing or not ready packs, while
 * preparing hands a failed start back as an error. Nothing is cached here between calls.
 */
#include "models/language_packs.hpp"

#include <algorithm>

#include "ane/ane.hpp"
#include "config/config.hpp"
#include "lang/lang.hpp"
#include "platform/preferred_languages.hpp"
#include "process/process.hpp"
#include "settings/settings.hpp"
#include "util/text.hpp"

namespace models {

namespace {

// The comma goes in only once something has been written, so {"en", "fr"} gives "en,fr" and an
// empty list gives an empty string.
std::string join(const Strings& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ",";
        out += item;
    }
    return out;
}

bool contains(const Strings& items, const std::string& value) {
    return std::find(items.begin(), items.end(), value) != items.end();
}

// The helper's standard output as one JSON value, or nothing.
std::optional<nlohmann::json> helper_json(const std::filesystem::path& helper, std::vector<std::string> args) {
    auto ran = process::run(process::Command{helper, std::move(args), std::nullopt});
    if (!ran) return std::nullopt;
    try {
        // Empty output throws here as well, since an empty text is not a JSON value.
        return nlohmann::json::parse(ran->out);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// The supported codes, exactly as reported; nothing unless the reply is an array of strings.
Strings supported_languages(const std::filesystem::path& helper) {
    auto reply = helper_json(helper, {"languages"});
    if (!reply || !reply->is_array()) return {};
    Strings codes;
    for (const auto& code : *reply) {
        // One entry that is not a string discards the codes gathered so far, so the caller never
        // works with half a list.
        if (!code.is_string()) return {};
        codes.push_back(code.get<std::string>());
    }
    return codes;
}

// The helper's status words of `code` against `others`, or nothing when the reply is not an
// object of strings.
std::optional<Strings> pair_states(const std::filesystem::path& helper, const std::string& code,
                                   const Strings& others) {
    // The other codes travel as a single argument: "en" against fr and zh runs the helper with
    // "status", "en", "fr,zh".
    auto reply = helper_json(helper, {"status", code, join(others)});
    if (!reply || !reply->is_object()) return std::nullopt;
    Strings states;
    // The pair names are dropped because the caller only needs to know whether all the words are
    // acceptable.
    for (const auto& [pair, state] : reply->items()) {
        if (!state.is_string()) return std::nullopt;
        states.push_back(state.get<std::string>());
    }
    return states;
}

bool pairs_ready(const std::filesystem::path& helper, const std::string& code, const Strings& others) {
    static const Strings kReadyWords = {"installed", "unsupported"};
    auto states = pair_states(helper, code, others);
    // A missing or malformed reply counts as not ready. An object with no pairs counts as ready,
    // since all_of holds for an empty list.
    return states && std::all_of(states->begin(), states->end(),
                                 [](const std::string& state) { return contains(kReadyWords, state); });
}

Strings all_but(const Strings& codes, const std::string& code) {
    Strings others;
    std::copy_if(codes.begin(), codes.end(), std::back_inserter(others), [&](const std::string& c) { return c != code; });
    return others;
}

std::optional<std::filesystem::path> configured_helper() { return ane::helper_path(config::Config::load().ane); }

}  // namespace

void to_json(nlohmann::ordered_json& out, const LangPack& pack) {
    out = {{"code", pack.code}, {"checked", pack.checked}, {"ready", pack.ready}};
}

void to_json(nlohmann::ordered_json& out, const LangPacks& packs) {
    out = {{"asked", packs.asked}, {"langs", packs.langs}};
}

Strings wanted_languages(const std::optional<Strings>& stored, const Strings& preferred) {
    if (stored) return *stored;
    Strings wanted = {"en", "fr", "zh", "zh-tw"};
    // A preferred language may repeat a default, such as "fr"; language_packs only tests
    // membership, so the duplicate changes nothing there.
    wanted.insert(wanted.end(), preferred.begin(), preferred.end());
    return wanted;
}

JsonLines json_lines(std::string_view output) {
    // The cleaned text must stay alive for the whole loop, since rest and line are views into it.
    std::string text = util::utf8_lenient(output);
    JsonLines values;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // Without a final newline nl is npos, so line is the whole remainder and rest must become
        // empty. Computing nl + 1 in that case would wrap to 0 and read the same text for ever.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        try {
            values.push_back(nlohmann::ordered_json::parse(line));
        } catch (const nlohmann::json::exception&) {
        }
    }
    return values;
}

LangPacks language_packs(const std::optional<Strings>& stored, const std::optional<std::filesystem::path>& helper,
                         const Strings& preferred) {
    if (!helper) return LangPacks{true, {}};
    const Strings supported = supported_languages(*helper);
    const Strings wanted = wanted_languages(stored, preferred);
    // The checked codes are gathered in full before the second loop, because the readiness of one
    // depends on all the others. With en, fr and de supported and en and fr stored, en is asked
    // against fr, fr against en, and de stays unchecked and not ready. Codes are compared exactly,
    // letter case included, and a wanted code the helper does not report drops out.
    Strings checked;
    for (const auto& code : supported) {
        if (contains(wanted, code)) checked.push_back(code);
    }

    LangPacks packs{stored.has_value(), {}};
    for (const auto& code : supported) {
        LangPack pack{code, contains(checked, code), false};
        if (pack.checked) {
            const Strings others = all_but(checked, code);
            // The order of the test matters: a sole checked code is ready without starting the
            // helper again.
            pack.ready = others.empty() || pairs_ready(*helper, code, others);
        }
        packs.langs.push_back(std::move(pack));
    }
    return packs;
}

util::Result<JsonLines, std::string> run_prepare(const std::filesystem::path& helper, const std::string& first,
                                                const std::string& second) {
    auto ran = process::run(process::Command{helper, {"prepare", first, second}, std::nullopt});
    if (!ran) return util::err("cannot open the system's package installer: " + ran.error());
    return json_lines(ran->out);
}

LangPacks current_language_packs() {
    auto stored = settings::read_settings().langpacks;
    return language_packs(stored, configured_helper(), platform::mac_languages());
}

util::Result<JsonLines, std::string> prepare_pair(const std::string& src, const std::string& tgt) {
    // Only language codes reach the helper's command line.
    auto source = lang::Lang::from_code(src);
    if (!source) return util::err("not a language code: " + src);
    auto target = lang::Lang::from_code(tgt);
    if (!target) return util::err("not a language code: " + tgt);

    auto helper = configured_helper();
    if (!helper) return util::err(std::string(kHelperMissing));
    return run_prepare(*helper, source->code(), target->code());
}

util::Result<JsonLines, std::string> prepare_langpacks(const Strings& langs) {
    auto stored = settings::update_settings([&](settings::Settings& s) { s.langpacks = langs; });
    if (!stored) return util::err(stored.error());

    auto helper = configured_helper();
    if (!helper) return util::err(std::string(kHelperMissing));
    // This comes after the helper lookup, so a list of one language still fails when the helper is
    // missing and otherwise succeeds with no values.
    if (langs.size() < 2) return JsonLines{};
    // The same list is passed for both sides, for example "en,fr" and "en,fr", so one run covers
    // the pairs in both directions.
    const std::string joined = join(langs);
    return run_prepare(*helper, joined, joined);
}

}  // namespace models
