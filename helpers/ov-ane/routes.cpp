/*
 * Finds a way between two languages over a list of installed directions, as one leg or as two legs
 * through a middle language. Each leg is looked up among the installed modes first and then in the
 * package table, and a chain exists only if both its legs do. The search for an installed route
 * runs before the search for one that needs packages, and the pair's state is read off the route
 * that comes out.
 */
#include "routes.hpp"

#include <algorithm>

#include "debian_packages.hpp"

namespace ov_ane {

namespace {

// The leg from `from` to `to` as it stands: installed, or installable from a package that is
// not installed yet; nothing otherwise.
std::optional<Leg> leg(const std::vector<Direction>& installed, std::string_view from, std::string_view to) {
    // An installed mode wins over a package, and the leg takes its codes from the direction found,
    // not from the arguments.
    if (auto direction = find_direction(installed, from, to)) return Leg{direction->from, direction->to, direction->mode, {}};
    auto package = package_for(from, to);
    if (package && !package_installed(*package)) return Leg{std::string(from), std::string(to), {}, *package};
    return std::nullopt;
}

// The two legs through `middle`, when both exist.
std::optional<Route> through(const std::vector<Direction>& installed, std::string_view from, std::string_view middle,
                             std::string_view to) {
    // For es to en this rules out es and en as middles and leaves ca.
    if (middle == from || middle == to) return std::nullopt;
    auto first = leg(installed, from, middle);
    if (!first) return std::nullopt;
    auto second = leg(installed, middle, to);
    if (!second) return std::nullopt;
    return Route{{std::move(*first), std::move(*second)}};
}

}  // namespace

bool Route::installed() const {
    return std::all_of(legs.begin(), legs.end(), [](const Leg& leg) { return leg.installed(); });
}

std::vector<std::string> Route::packages() const {
    std::vector<std::string> names;
    for (const auto& leg : legs) {
        // Two legs brought by one package count once, which also lowers the number possible_route
        // compares.
        if (!leg.installed() && std::find(names.begin(), names.end(), leg.package) == names.end())
            names.push_back(leg.package);
    }
    return names;
}

std::optional<Route> installed_route(const std::vector<Direction>& installed, std::string_view from,
                                     std::string_view to) {
    if (auto direct = find_direction(installed, from, to)) return Route{{Leg{direct->from, direct->to, direct->mode, {}}}};
    for (std::string_view middle : kMiddleLanguages) {
        auto route = through(installed, from, middle, to);
        if (route && route->installed()) return route;
    }
    return std::nullopt;
}

std::optional<Route> possible_route(const std::vector<Direction>& installed, std::string_view from,
                                    std::string_view to) {
    // Even a two-leg installed route comes before a direct one that would need a package.
    if (auto route = installed_route(installed, from, to)) return route;
    if (from == to) return std::nullopt;
    if (auto direct = leg(installed, from, to)) return Route{{std::move(*direct)}};
    std::optional<Route> best;
    for (std::string_view middle : kMiddleLanguages) {
        auto route = through(installed, from, middle, to);
        // Only strictly fewer packages replace the best so far, so the earlier middle keeps a tie:
        // with es needing 2, ca 1 and en 1, ca is chosen.
        if (route && (!best || route->packages().size() < best->packages().size())) best = std::move(route);
    }
    return best;
}

RouteState route_state(const std::vector<Direction>& installed, std::string_view from, std::string_view to) {
    auto route = possible_route(installed, from, to);
    if (!route) return {PairState::Unsupported, {}};
    if (route->installed()) return {PairState::Installed, {}};
    return {PairState::Available, route->packages()};
}

std::vector<std::string> sources_into(const std::vector<Direction>& installed, std::string_view to) {
    std::vector<std::string> sources;
    // The result keeps the order in which installed_languages gives the codes; nothing is sorted
    // here.
    for (const auto& code : installed_languages(installed)) {
        if (code != to && installed_route(installed, code, to)) sources.push_back(code);
    }
    return sources;
}

}  // namespace ov_ane
