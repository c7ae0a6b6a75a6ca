#include "translate_command.hpp"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>

#include "client/detect.hpp"
#include "command_line.hpp"
#include "detect/script_rule.hpp"
#include "lang/lang.hpp"
#include "process/pipeline.hpp"
#include "routes.hpp"
#include "util/text.hpp"

namespace ov_ane {

namespace {

using nlohmann::ordered_json;

// The languages to translate from, in the order they are tried, when the caller named none.
// Detection decides when it can. A text too short for that ("Hello", "Merci") takes the
// identifier's guess however unsure, since a wrong guess costs no more than no translation at
// all, and after it the language a text with no guess (digits, an emoji) takes: the one
// language that reaches the target, or English when it does. Which of them is used is decided
// by what is installed and what it gives (translate below).
std::vector<std::string> sources_for(const std::string& text, const std::string& target,
                                     const std::vector<Direction>& installed) {
    std::string decided = client::detect_lang(text);
    if (decided != "auto") return {decided};
    std::vector<std::string> candidates;
    if (auto guess = client::guess_lang(text)) candidates.push_back(*guess);
    auto sources = sources_into(installed, target);
    std::optional<std::string> fallback;
    if (sources.size() == 1) {
        fallback = sources.front();
    } else if (target == "en" || std::find(sources.begin(), sources.end(), "en") != sources.end()) {
        fallback = "en";
    }
    if (fallback && std::find(candidates.begin(), candidates.end(), *fallback) == candidates.end())
        candidates.push_back(*fallback);
    return candidates;
}

std::string name_of(const std::string& code) { return lang::lang_name(code).value_or(code); }

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Runs the route's modes as one pipeline, each leg's output streaming into the next; answers
// the translation, or why it failed.
util::Result<std::string, std::string> run_route(const Route& route, const std::string& text) {
    std::vector<process::Stage> stages;
    // -u: unknown words come through as they are, without Apertium's "*" marks.
    for (const auto& leg : route.legs) stages.push_back({"apertium", {"-u", leg.mode}});
    auto ran = process::run_pipeline(stages, text);
    if (!ran) return util::err("cannot start apertium: " + ran.error());
    for (std::size_t i = 0; i < stages.size(); ++i) {
        if (!ran->statuses[i].success()) {
            return util::err("apertium " + route.legs[i].mode + " failed: " +
                             std::string(util::trim(util::utf8_lenient(ran->err))));
        }
    }
    // Apertium leaves a blank where it drops a word (a subject pronoun, say) at either end.
    return std::string(util::trim(util::utf8_lenient(ran->out)));
}

// Why nothing installed joins `source` to `target`: a pair `prepare` can install, or none.
int no_route(const std::vector<Direction>& installed, const std::string& source, const std::string& target) {
    auto state = route_state(installed, source, target);
    if (state.state == PairState::Available) {
        std::string packages = state.packages.size() == 1 ? "Debian package " : "Debian packages ";
        return exit_with(kExitPairMissing,
                         source + "->" + target + " is not installed (" + packages + joined(state.packages) + ")");
    }
    return exit_with(kExitFailure, "no on-device translation from " + name_of(source) + " to " + name_of(target) +
                                       " on this computer");
}

}  // namespace

int translate(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return usage();
    auto target = valid_code(args[0]);
    if (!target) return exit_with(kExitUsage, "bad target '" + args[0] + "'");
    std::optional<std::string> source;
    if (args.size() == 2) {
        source = valid_code(args[1]);
        if (!source) return exit_with(kExitUsage, "bad source '" + args[1] + "'");
    }

    // Apertium stops at the first byte that is not UTF-8 and still exits 0, which would lose
    // the rest of the text: invalid bytes become U+FFFD first.
    std::string text = util::utf8_lenient(
        std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{}));
    if (util::trim(text).empty()) {
        print(ordered_json{{"text", ""}, {"source", source.value_or("auto")}});
        return 0;
    }

    auto installed = installed_directions(modes_folder());
    std::vector<std::string> sources = source ? std::vector<std::string>{*source} : sources_for(text, *target, installed);
    if (sources.empty()) return exit_with(kExitFailure, "cannot tell the source language of the text");

    // A blank translation (Apertium drops the one word of "Hi" taken as Catalan), or one that
    // keeps none of the text's letters ("!" of "Hi!"), is no translation: the next language is
    // tried, and when none gives one the failure lets the caller's routing go on to its other
    // engines. A text without letters ("123", "!!!") needs none in its translation. Only such
    // a loss moves on: a guess with no installed route is reported as such, since passing its
    // text through from another language ("Danke" as English) would be an untranslated text
    // reported as a translation.
    const bool text_has_letters = detect::has_letters(text);
    std::optional<std::string> lost_from;
    for (const auto& from : sources) {
        if (from == *target) {
            print(ordered_json{{"text", text}, {"source", from}});
            return 0;
        }
        auto route = installed_route(installed, from, *target);
        if (!route) {
            if (!lost_from) return no_route(installed, from, *target);
            continue;
        }
        auto translated = run_route(*route, text);
        if (!translated) return exit_with(kExitFailure, translated.error());
        if (!translated->empty() && (!text_has_letters || detect::has_letters(*translated))) {
            print(ordered_json{{"text", *translated}, {"source", from}});
            return 0;
        }
        if (!lost_from) lost_from = from;
    }
    if (lost_from) {
        return exit_with(kExitFailure, "no translation from " + name_of(*lost_from) + " to " + name_of(*target) +
                                           " for this text");
    }
    return no_route(installed, sources.front(), *target);
}

}  // namespace ov_ane
