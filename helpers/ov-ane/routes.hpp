#pragma once
// How a text gets from one language to another on Apertium: one mode straight from the source
// to the target, or two chained through one middle language (Spanish, then Catalan, then
// English), each mode installed or brought by a package of our table.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apertium_pairs.hpp"

namespace ov_ane {

// The middle languages, in the order they are tried.
inline constexpr std::array<std::string_view, 3> kMiddleLanguages{"es", "ca", "en"};

// One mode of a route.
struct Leg {
    std::string from;
    std::string to;
    // Apertium's mode name when it is installed; empty otherwise.
    std::string mode;
    // The Debian package that brings it when it is not installed; empty otherwise.
    std::string package;

    bool installed() const { return !mode.empty(); }
};

// One or two legs, the second starting where the first ends.
struct Route {
    std::vector<Leg> legs;

    bool installed() const;
    // The packages of the legs not installed yet, each once.
    std::vector<std::string> packages() const;
};

// The route to translate with now: the direct mode when installed (it always wins), otherwise
// the first middle language whose two legs are both installed; nothing when neither.
std::optional<Route> installed_route(const std::vector<Direction>& installed, std::string_view from,
                                     std::string_view to);

// The route `prepare` completes when none is installed: the direct mode from its package,
// otherwise through the middle language that needs the fewest packages (in the order above
// when they tie). The installed route when there is one; nothing when no package can help.
// A package that dpkg lists as installed is never offered: installing it again brings nothing.
std::optional<Route> possible_route(const std::vector<Direction>& installed, std::string_view from,
                                    std::string_view to);

enum class PairState {
    Installed,    // a route of installed modes
    Available,    // packages not yet installed would make a route
    Unsupported,  // no route, whatever is installed
};

struct RouteState {
    PairState state = PairState::Unsupported;
    std::vector<std::string> packages;  // set for Available
};

RouteState route_state(const std::vector<Direction>& installed, std::string_view from, std::string_view to);

// The languages with an installed route into `to` (`to` itself left out), sorted.
std::vector<std::string> sources_into(const std::vector<Direction>& installed, std::string_view to);

}  // namespace ov_ane
