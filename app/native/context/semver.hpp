#pragma once
// Semantic versions (MAJOR.MINOR.PATCH with optional -pre-release and +build parts), parsed at
// compile time so that a malformed version text fails the build.

#include <cstdint>
#include <optional>
#include <string_view>

namespace context {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string_view pre;    // without the "-"; empty when absent
    std::string_view build;  // without the "+"; empty when absent
    friend constexpr bool operator==(const SemVer&, const SemVer&) = default;
};

namespace detail {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool is_ident_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits without a leading zero (except "0" itself), no overflow.
constexpr std::optional<std::uint64_t> number(std::string_view s) {
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Dot-separated non-empty identifiers; pre-release numeric identifiers have no leading zero.
constexpr bool identifiers(std::string_view s, bool pre_release) {
    if (s.empty()) return false;
    while (true) {
        auto dot = s.find('.');
        std::string_view id = s.substr(0, dot);
        if (id.empty()) return false;
        bool numeric = true;
        for (char c : id) {
            if (!is_ident_char(c)) return false;
            numeric = numeric && is_digit(c);
        }
        if (pre_release && numeric && id.size() > 1 && id[0] == '0') return false;
        if (dot == std::string_view::npos) return true;
        s.remove_prefix(dot + 1);
    }
}

}  // namespace detail

constexpr std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        v.build = text.substr(plus + 1);
        if (!detail::identifiers(v.build, false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre = text.substr(dash + 1);
        if (!detail::identifiers(v.pre, true)) return std::nullopt;
        text = text.substr(0, dash);
    }
    auto first = text.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    auto second = text.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto major = detail::number(text.substr(0, first));
    auto minor = detail::number(text.substr(first + 1, second - first - 1));
    auto patch = detail::number(text.substr(second + 1));
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

}  // namespace context
