/*
 * Answers which Debian package provides a translation direction, from a table compiled into the
 * program, and whether a package is present on this machine. The table holds Apertium's own codes
 * while callers ask in application codes, so the table side goes through app_code during the
 * search. Nothing is installed or run here.
 */
#include "debian_packages.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include "apertium_pairs.hpp"

namespace ov_ane {

namespace {

// Directions are listed explicitly because a package name does not tell them: "apertium-eo-ca"
// brings ca-eo and not the reverse.
struct PairPackage {
    std::string_view name;
    // The plain modes it installs ("from-to" in Apertium's codes), separated by blanks;
    // regional variants and alternative chains are left out, as installed_directions does.
    std::string_view modes;
};

// Debian 12's Apertium pair packages (transitional dummies left out), with the modes each
// one's file list holds. Only these are ever installed.
constexpr std::array<PairPackage, 46> kPairPackages{{
    {"apertium-afr-nld", "afr-nld nld-afr"},
    {"apertium-arg-cat", "arg-cat cat-arg"},
    {"apertium-bel-rus", "bel-rus rus-bel"},
    {"apertium-br-fr", "br-fr"},
    {"apertium-cat-ita", "cat-ita ita-cat"},
    {"apertium-cat-srd", "cat-srd"},
    {"apertium-dan-nor", "dan-nno dan-nob nno-dan nob-dan"},
    {"apertium-en-gl", "en-gl gl-en"},
    {"apertium-eng-cat", "eng-cat cat-eng"},
    {"apertium-eng-spa", "eng-spa spa-eng"},
    {"apertium-eo-ca", "ca-eo"},
    {"apertium-eo-en", "en-eo eo-en"},
    {"apertium-eo-es", "es-eo"},
    {"apertium-eo-fr", "fr-eo"},
    {"apertium-es-gl", "es-gl gl-es"},
    {"apertium-es-pt", "es-pt pt-es"},
    {"apertium-es-ro", "ro-es"},
    {"apertium-eu-en", "eu-en"},
    {"apertium-eu-es", "eu-es"},
    {"apertium-fr-es", "fr-es es-fr"},
    {"apertium-fra-cat", "fra-cat cat-fra"},
    {"apertium-fra-frp", "fra-frp frp-fra"},
    {"apertium-hbs-eng", "hbs-eng eng-hbs"},
    {"apertium-hbs-mkd", "hbs-mkd"},
    {"apertium-hbs-slv", "hbs-slv slv-hbs"},
    {"apertium-ind-zlm", "ind-zlm zlm-ind"},
    {"apertium-isl-eng", "isl-eng"},
    {"apertium-isl-swe", "isl-swe swe-isl"},
    {"apertium-mkd-bul", "mkd-bul bul-mkd"},
    {"apertium-mkd-eng", "mkd-eng"},
    {"apertium-nno-nob", "nno-nob nob-nno"},
    {"apertium-oc-ca", "oc-ca ca-oc"},
    {"apertium-oc-es", "oc-es es-oc"},
    {"apertium-oci-fra", "oci-fra fra-oci"},
    {"apertium-pol-szl", "pol-szl szl-pol"},
    {"apertium-por-cat", "por-cat cat-por"},
    {"apertium-pt-gl", "pt-gl gl-pt"},
    {"apertium-rus-ukr", "rus-ukr ukr-rus"},
    {"apertium-spa-arg", "spa-arg arg-spa"},
    {"apertium-spa-ast", "spa-ast"},
    {"apertium-spa-cat", "spa-cat cat-spa"},
    {"apertium-spa-ita", "spa-ita ita-spa"},
    {"apertium-srd-ita", "ita-srd"},
    {"apertium-swe-dan", "swe-dan dan-swe"},
    {"apertium-swe-nor", "swe-nob swe-nno nob-swe nno-swe"},
    {"apertium-urd-hin", "urd-hin hin-urd"},
}};

// Walks the blank-separated modes and compares both halves after conversion. For nb to da in
// "dan-nno dan-nob nno-dan nob-dan", the first three read da-nn, da-nb and nn-da, and the fourth
// matches. Entries need exactly one blank between them and one dash inside.
bool brings(std::string_view modes, std::string_view from, std::string_view to) {
    while (!modes.empty()) {
        auto blank = modes.find(' ');
        std::string_view mode = modes.substr(0, blank);
        auto dash = mode.find('-');
        // `from` and `to` must already be application codes: "ms" matches the table's "zlm", while
        // asking for "zlm" or "eng" finds nothing.
        if (app_code(mode.substr(0, dash)) == from && app_code(mode.substr(dash + 1)) == to) return true;
        // The last mode has no blank after it; without this break, npos + 1 would wrap to 0 and
        // the loop would never end.
        if (blank == std::string_view::npos) break;
        modes.remove_prefix(blank + 1);
    }
    return false;
}

}  // namespace

// The first package in table order wins, and only direct modes count; a pair reachable through a
// middle language gives nothing.
std::optional<std::string> package_for(std::string_view from, std::string_view to) {
    for (const auto& package : kPairPackages) {
        if (brings(package.modes, from, to)) return std::string(package.name);
    }
    return std::nullopt;
}

// Looks for the package's file list in dpkg's info folder, without starting dpkg. A lookup error
// counts as not installed.
bool package_installed(std::string_view package) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::path("/var/lib/dpkg/info") / (std::string(package) + ".list"),
                                   ignored);
}

}  // namespace ov_ane
