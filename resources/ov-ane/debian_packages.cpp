/*
 * Tells whether a translation direction is installed, could be installed from a Debian package, or
 * neither. direction_state looks in the caller's list of installed directions first, then for a
 * package in the built-in table, and last for that package's file in dpkg's folder. Nothing is
 * cached, so after an install the caller has to pass a fresh list to see the change.
 */
#include "debian_packages.hpp"

#include <array>
#include <filesystem>
#include <system_error>

namespace ov_ane {

namespace {

// Debian 12's Apertium pair packages (transitional dummies left out). The two languages are
// read from the name, "apertium-<a>-<b>", with Apertium's codes.
constexpr std::array<std::string_view, 46> kPairPackages{
    "apertium-afr-nld", "apertium-arg-cat", "apertium-bel-rus", "apertium-br-fr",   "apertium-cat-ita",
    "apertium-cat-srd", "apertium-dan-nor", "apertium-en-gl",   "apertium-eng-cat", "apertium-eng-spa",
    "apertium-eo-ca",   "apertium-eo-en",   "apertium-eo-es",   "apertium-eo-fr",   "apertium-es-gl",
    "apertium-es-pt",   "apertium-es-ro",   "apertium-eu-en",   "apertium-eu-es",   "apertium-fr-es",
    "apertium-fra-cat", "apertium-fra-frp", "apertium-hbs-eng", "apertium-hbs-mkd", "apertium-hbs-slv",
    "apertium-ind-zlm", "apertium-isl-eng", "apertium-isl-swe", "apertium-mkd-bul", "apertium-mkd-eng",
    "apertium-nno-nob", "apertium-oc-ca",   "apertium-oc-es",   "apertium-oci-fra", "apertium-pol-szl",
    "apertium-por-cat", "apertium-pt-gl",   "apertium-rus-ukr", "apertium-spa-arg", "apertium-spa-ast",
    "apertium-spa-cat", "apertium-spa-ita", "apertium-srd-ita", "apertium-swe-dan", "apertium-swe-nor",
    "apertium-urd-hin",
};

}  // namespace

// Both halves of a package name go through app_code because the table mixes two- and three-letter
// codes; a and b must already be in the form it returns. The first match in table order wins.
std::optional<std::string> package_for(std::string_view a, std::string_view b) {
    constexpr std::string_view prefix = "apertium-";
    for (std::string_view package : kPairPackages) {
        // For "apertium-eng-spa" this leaves "eng-spa"; the dash at 3 splits it into "eng" and
        // "spa".
        std::string_view pair = package.substr(prefix.size());
        auto dash = pair.find('-');
        std::string first = app_code(pair.substr(0, dash));
        std::string second = app_code(pair.substr(dash + 1));
        if ((first == a && second == b) || (first == b && second == a)) return std::string(package);
    }
    return std::nullopt;
}

bool package_installed(std::string_view package) {
    std::error_code ignored;
    // dpkg keeps a .list file for an installed package. With the error_code overload, a failed
    // lookup counts as not installed instead of throwing.
    return std::filesystem::exists(std::filesystem::path("/var/lib/dpkg/info") / (std::string(package) + ".list"),
                                   ignored);
}

DirectionState direction_state(const std::vector<Direction>& installed, std::string_view from, std::string_view to) {
    if (find_direction(installed, from, to)) return {PairState::Installed, {}};
    auto package = package_for(from, to);
    // An installed package that lacks this direction cannot be helped by installing it.
    if (package && !package_installed(*package)) return {PairState::Available, *package};
    // Reached when no package joins the two languages, and also when the package is present but
    // lacks this direction.
    return {PairState::Unsupported, {}};
}

}  // namespace ov_ane
