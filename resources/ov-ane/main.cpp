// `ov-ane`, the on-device helper: translates on Apertium and reports its language pairs.
//
//   ov-ane translate TARGET [SOURCE]   text on standard input; prints {"text":...,"source":...}
//   ov-ane languages                   prints the JSON array of the installed pairs' languages
//   ov-ane status CODE OTHERS          prints {"other":"installed"|"supported"|"unsupported",...}
//   ov-ane prepare SOURCES TARGETS     installs the packages of missing directions, then prints
//                                      one JSON line per direction
//   ov-ane tts CODE PATH               text on standard input; speaks it into a new AAC file at PATH
//                                      and prints {"path":...,"voice":...,"personal":false}
//   ov-ane mic PATH                    records into a new AAC file at PATH until SIGINT (mic.hpp)
//
// Exit codes: 0 success, 1 failure, 2 usage, 5 language pair not installed (the error line
// then begins "ov-ane: <source>-><target> ").

#include <algorithm>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apertium_pairs.hpp"
#include "client/detect.hpp"
#include "debian_packages.hpp"
#include "lang/lang.hpp"
#include "package_install.hpp"
#include "mic.hpp"
#include "process/process.hpp"
#include "tts.hpp"
#include "util/text.hpp"

namespace {

using nlohmann::ordered_json;
using ov_ane::PairState;

constexpr int kFailure = 1;
constexpr int kUsage = 2;
constexpr int kPairMissing = 5;

int usage() {
    std::cerr << "usage: ov-ane translate TARGET [SOURCE] | languages | status CODE OTHERS | prepare SOURCES TARGETS"
                 " | tts CODE PATH | mic PATH\n";
    return kUsage;
}

int fail(int code, const std::string& message) {
    std::cerr << "ov-ane: " << message << '\n';
    return code;
}

void print(const ordered_json& value) {
    std::cout << value.dump(-1, ' ', false, ordered_json::error_handler_t::replace) << '\n';
}

std::optional<std::string> valid_code(std::string_view text) {
    auto code = lang::Lang::from_code(text);
    if (!code) return std::nullopt;
    return code->code();
}

// A comma-joined list of codes; empty entries are skipped, an invalid one fails the list.
std::optional<std::vector<std::string>> code_list(std::string_view joined) {
    std::vector<std::string> codes;
    while (true) {
        auto comma = joined.find(',');
        std::string_view item = joined.substr(0, comma);
        if (!util::trim(item).empty()) {
            auto code = valid_code(item);
            if (!code) return std::nullopt;
            codes.push_back(*code);
        }
        if (comma == std::string_view::npos) break;
        joined.remove_prefix(comma + 1);
    }
    return codes;
}

int translate(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return usage();
    auto target = valid_code(args[0]);
    if (!target) return fail(kUsage, "bad target '" + args[0] + "'");
    std::optional<std::string> source;
    if (args.size() == 2) {
        source = valid_code(args[1]);
        if (!source) return fail(kUsage, "bad source '" + args[1] + "'");
    }

    // Apertium stops at the first byte that is not UTF-8 and still exits 0, which would lose
    // the rest of the text: invalid bytes become U+FFFD first.
    std::string text = util::utf8_lenient(
        std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{}));
    if (!source) source = client::detect_lang(text);
    if (util::trim(text).empty()) {
        print(ordered_json{{"text", ""}, {"source", *source}});
        return 0;
    }
    if (*source == "auto") return fail(kFailure, "cannot tell the source language of the text");
    if (*source == *target) {
        print(ordered_json{{"text", text}, {"source", *source}});
        return 0;
    }

    auto installed = ov_ane::installed_directions(ov_ane::modes_folder());
    auto direction = ov_ane::find_direction(installed, *source, *target);
    if (!direction) {
        auto state = ov_ane::direction_state(installed, *source, *target);
        std::string why = state.state == PairState::Available
                              ? "is not installed (Debian package " + state.package + ")"
                              : "is not available in Apertium";
        return fail(kPairMissing, *source + "->" + *target + " " + why);
    }

    // -u: unknown words come through as they are, without Apertium's "*" marks.
    auto ran = process::run({"apertium", {"-u", direction->mode}, text});
    if (!ran) return fail(kFailure, "cannot start apertium: " + ran.error());
    if (!ran->status.success()) {
        return fail(kFailure, "apertium " + direction->mode + " failed: " +
                                  std::string(util::trim(util::utf8_lenient(ran->err))));
    }
    // Apertium leaves a blank where it drops a word (a subject pronoun, say) at either end.
    std::string translated(util::trim(util::utf8_lenient(ran->out)));
    print(ordered_json{{"text", translated}, {"source", *source}});
    return 0;
}

int languages(const std::vector<std::string>& args) {
    if (!args.empty()) return usage();
    print(ordered_json(ov_ane::installed_languages(ov_ane::installed_directions(ov_ane::modes_folder()))));
    return 0;
}

const char* word_of(PairState state) {
    switch (state) {
        case PairState::Installed: return "installed";
        case PairState::Available: return "supported";
        case PairState::Unsupported: return "unsupported";
    }
    return "unsupported";
}

// The state of the two languages together: a direction that could still be installed
// counts first, then an installed one.
PairState pair_state(const std::vector<ov_ane::Direction>& installed, const std::string& a, const std::string& b) {
    PairState there = ov_ane::direction_state(installed, a, b).state;
    PairState back = ov_ane::direction_state(installed, b, a).state;
    if (there == PairState::Available || back == PairState::Available) return PairState::Available;
    if (there == PairState::Installed || back == PairState::Installed) return PairState::Installed;
    return PairState::Unsupported;
}

int status(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage();
    auto code = valid_code(args[0]);
    auto others = code_list(args[1]);
    if (!code || !others) return fail(kUsage, "bad language code");
    auto installed = ov_ane::installed_directions(ov_ane::modes_folder());
    ordered_json states = ordered_json::object();
    for (const auto& other : *others) {
        if (other != *code) states[other] = word_of(pair_state(installed, *code, other));
    }
    print(states);
    return 0;
}

int prepare(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage();
    auto sources = code_list(args[0]);
    auto targets = code_list(args[1]);
    if (!sources || !targets) return fail(kUsage, "bad language code");
    std::vector<std::pair<std::string, std::string>> directions;
    for (const auto& source : *sources) {
        for (const auto& target : *targets) {
            if (source == target) continue;
            if (std::find(directions.begin(), directions.end(), std::pair{source, target}) != directions.end()) continue;
            directions.emplace_back(source, target);
        }
    }

    // The packages of every missing direction that one can provide, each once, from our table.
    std::vector<std::string> packages;
    auto before = ov_ane::installed_directions(ov_ane::modes_folder());
    for (const auto& [source, target] : directions) {
        auto state = ov_ane::direction_state(before, source, target);
        if (state.state == PairState::Available &&
            std::find(packages.begin(), packages.end(), state.package) == packages.end()) {
            packages.push_back(state.package);
        }
    }
    if (!packages.empty()) {
        if (auto installing = ov_ane::install_packages(packages); !installing) {
            std::cerr << "ov-ane: " << installing.error() << '\n';
        }
    }

    // What is installed afterwards decides each line; the rest is still declined.
    auto installed = ov_ane::installed_directions(ov_ane::modes_folder());
    for (const auto& [source, target] : directions) {
        auto state = ov_ane::direction_state(installed, source, target);
        ordered_json line{{"source", source}, {"target", target}};
        switch (state.state) {
            case PairState::Installed: line["state"] = "installed"; break;
            case PairState::Available:
                line["state"] = "declined";
                line["package"] = state.package;
                break;
            case PairState::Unsupported: line["state"] = "unsupported"; break;
        }
        print(line);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    int code = kUsage;
    if (command == "translate") {
        code = translate(args);
    } else if (command == "languages") {
        code = languages(args);
    } else if (command == "status") {
        code = status(args);
    } else if (command == "prepare") {
        code = prepare(args);
    } else if (command == "tts") {
        code = ov_ane::tts(args);
    } else if (command == "mic") {
        return ov_ane::mic(args);
    } else {
        std::cerr << "ov-ane: unknown command '" << command << "'\n";
        return usage();
    }
    std::cout.flush();
    return std::cout ? code : kFailure;
}
