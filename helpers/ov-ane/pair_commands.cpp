/*
 * Answers commands about language pairs from the modes found in the modes folder and prints the
 * results as JSON. Arguments are checked before the folder is read or a package installed. The
 * installing command works out its directions, gathers the packages their routes lack, installs
 * them in one go and then reads the folder again, so its output tells what is there and not what
 * was attempted.
 */
#include "pair_commands.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "command_line.hpp"
#include "package_install.hpp"
#include "routes.hpp"

namespace ov_ane {

namespace {

using nlohmann::ordered_json;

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
PairState pair_state(const std::vector<Direction>& installed, const std::string& a, const std::string& b) {
    PairState there = route_state(installed, a, b).state;
    PairState back = route_state(installed, b, a).state;
    // With es to en installed and en to es only to be had from a package, the pair counts as
    // Available, so the missing half can still be asked for.
    if (there == PairState::Available || back == PairState::Available) return PairState::Available;
    if (there == PairState::Installed || back == PairState::Installed) return PairState::Installed;
    return PairState::Unsupported;
}

}  // namespace

int languages(const std::vector<std::string>& args) {
    if (!args.empty()) return usage();
    print(ordered_json(installed_languages(installed_directions(modes_folder()))));
    return 0;
}

int status(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage();
    auto code = valid_code(args[0]);
    auto others = code_list(args[1]);
    if (!code || !others) return exit_with(kExitUsage, "bad language code");
    auto installed = installed_directions(modes_folder());
    // Starts as an object so that an empty result prints as {} and not as null.
    ordered_json states = ordered_json::object();
    for (const auto& other : *others) {
        // A code listed twice writes the same key again, so it appears once in the answer.
        if (other != *code) states[other] = word_of(pair_state(installed, *code, other));
    }
    print(states);
    return 0;
}

int prepare(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage();
    auto sources = code_list(args[0]);
    auto targets = code_list(args[1]);
    if (!sources || !targets) return exit_with(kExitUsage, "bad language code");
    std::vector<std::pair<std::string, std::string>> directions;
    for (const auto& source : *sources) {
        for (const auto& target : *targets) {
            // Sources es and en with targets en and ca give es-en, es-ca and en-ca, in that order;
            // en-en is dropped.
            if (source == target) continue;
            if (std::find(directions.begin(), directions.end(), std::pair{source, target}) != directions.end()) continue;
            directions.emplace_back(source, target);
        }
    }

    // The packages every missing direction's route needs (both legs' when neither is
    // installed), each once, from our table.
    std::vector<std::string> packages;
    auto before = installed_directions(modes_folder());
    for (const auto& [source, target] : directions) {
        for (auto& package : route_state(before, source, target).packages) {
            if (std::find(packages.begin(), packages.end(), package) == packages.end()) packages.push_back(package);
        }
    }
    if (!packages.empty()) {
        // A failed installation does not end the command: the lines below are still printed and
        // the exit code stays 0, so a caller has to read each state.
        if (auto installing = install_packages(packages); !installing) {
            std::cerr << "ov-ane: " << installing.error() << '\n';
        }
    }

    // What is installed afterwards decides each line; the rest is still declined.
    auto installed = installed_directions(modes_folder());
    for (const auto& [source, target] : directions) {
        auto state = route_state(installed, source, target);
        ordered_json line{{"source", source}, {"target", target}};
        switch (state.state) {
            case PairState::Installed: line["state"] = "installed"; break;
            case PairState::Available:
                // Reached after a refusal and after a failed tool alike; the packages come from
                // the new state, so a leg whose mode has appeared adds none.
                line["state"] = "declined";
                line["packages"] = state.packages;
                break;
            case PairState::Unsupported: line["state"] = "unsupported"; break;
        }
        print(line);
    }
    return 0;
}

}  // namespace ov_ane
