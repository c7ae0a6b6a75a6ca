#include "translate_command.hpp"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>

#include "client/detect.hpp"
#include "command_line.hpp"
#include "lang/lang.hpp"
#include "process/pipeline.hpp"
#include "routes.hpp"
#include "util/text.hpp"

namespace ov_ane {

namespace {

using nlohmann::ordered_json;

// The language to translate from when the caller named none. Detection decides when it can;
// a text too short for that ("Hello", "Merci") takes the identifier's guess however unsure,
// since a wrong guess costs no more than no translation at all. With no guess (digits, an
// emoji), the one language that reaches the target, or English when it does.
std::optional<std::string> source_for(const std::string& text, const std::string& target,
                                      const std::vector<Direction>& installed) {
    std::string decided = client::detect_lang(text);
    if (decided != "auto") return decided;
    if (auto guess = client::guess_lang(text)) return guess;
    auto sources = sources_into(installed, target);
    if (sources.size() == 1) return sources.front();
    if (target == "en" || std::find(sources.begin(), sources.end(), "en") != sources.end()) return "en";
    return std::nullopt;
}

std::string name_of(const std::string& code) { return lang::lang_name(code).value_or(code); }

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Runs the route's modes as one pipeline, each leg's output streaming into the next.
int run_route(const Route& route, const std::string& text, const std::string& source) {
    std::vector<process::Stage> stages;
    // -u: unknown words come through as they are, without Apertium's "*" marks.
    for (const auto& leg : route.legs) stages.push_back({"apertium", {"-u", leg.mode}});
    auto ran = process::run_pipeline(stages, text);
    if (!ran) return exit_with(kExitFailure, "cannot start apertium: " + ran.error());
    for (std::size_t i = 0; i < stages.size(); ++i) {
        if (!ran->statuses[i].success()) {
            return exit_with(kExitFailure, "apertium " + route.legs[i].mode + " failed: " +
                                               std::string(util::trim(util::utf8_lenient(ran->err))));
        }
    }
    // Apertium leaves a blank where it drops a word (a subject pronoun, say) at either end.
    std::string translated(util::trim(util::utf8_lenient(ran->out)));
    print(ordered_json{{"text", translated}, {"source", source}});
    return 0;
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
    if (!source) source = source_for(text, *target, installed);
    if (!source) return exit_with(kExitFailure, "cannot tell the source language of the text");
    if (*source == *target) {
        print(ordered_json{{"text", text}, {"source", *source}});
        return 0;
    }

    if (auto route = installed_route(installed, *source, *target)) return run_route(*route, text, *source);
    auto state = route_state(installed, *source, *target);
    if (state.state == PairState::Available) {
        std::string packages = state.packages.size() == 1 ? "Debian package " : "Debian packages ";
        return exit_with(kExitPairMissing,
                         *source + "->" + *target + " is not installed (" + packages + joined(state.packages) + ")");
    }
    return exit_with(kExitFailure, "no on-device translation from " + name_of(*source) + " to " + name_of(*target) +
                                       " on this computer");
}

}  // namespace ov_ane
