#include "update/version.hpp"

namespace update {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

int compare_numbers(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// One dot-separated pre-release identifier against another: numbers by value and before any
// alphanumeric identifier, the rest in ASCII order.
int compare_identifier(std::string_view a, std::string_view b) {
    const bool a_num = all_digits(a);
    const bool b_num = all_digits(b);
    if (a_num && b_num) {
        // Numeric identifiers carry no leading zero, so the longer is the larger.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (a_num != b_num) return a_num ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_pre_release(std::string_view a, std::string_view b) {
    // No pre-release outranks any pre-release of the same version.
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    while (true) {
        auto a_dot = a.find('.');
        auto b_dot = b.find('.');
        if (int c = compare_identifier(a.substr(0, a_dot), b.substr(0, b_dot)); c != 0) return c;
        const bool a_more = a_dot != std::string_view::npos;
        const bool b_more = b_dot != std::string_view::npos;
        if (!a_more || !b_more) return a_more == b_more ? 0 : (a_more ? 1 : -1);
        a.remove_prefix(a_dot + 1);
        b.remove_prefix(b_dot + 1);
    }
}

}  // namespace

std::optional<context::SemVer> parse_release_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    return context::parse_semver(text);
}

int compare_precedence(const context::SemVer& a, const context::SemVer& b) {
    if (int c = compare_numbers(a.major, b.major); c != 0) return c;
    if (int c = compare_numbers(a.minor, b.minor); c != 0) return c;
    if (int c = compare_numbers(a.patch, b.patch); c != 0) return c;
    return compare_pre_release(a.pre, b.pre);
}

}  // namespace update
