#include "winpos/test_commands.hpp"

#include <charconv>
#include <cmath>

#include "util/text.hpp"

namespace winpos {

namespace {

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::u32string current;
    for (char32_t c : util::utf8_decode(line)) {
        if (util::is_unicode_space(c)) {
            if (!current.empty()) out.push_back(util::utf8_encode(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) out.push_back(util::utf8_encode(current));
    return out;
}

// A decimal number such as 100, -20.5, +3 or 1e2. A position must be finite, so "inf", "nan"
// and numbers too large for a double do not parse.
std::optional<double> parse_number(std::string_view word) {
    if (word.size() > 1 && word.front() == '+' && word[1] != '-' && word[1] != '+') {
        word.remove_prefix(1);
    }
    double value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<TestCommand> parse_test_command(std::string_view line) {
    auto w = words(line);
    if (w.size() == 1 && w[0] == "frame") return ReportFrame{};
    if (w.size() == 1 && w[0] == "hide") return Hide{};
    if (w.size() == 1 && w[0] == "copy") return Copy{};
    if (w.size() == 2 && w[0] == "shift6") return ScreenShortcut{w[1]};
    if (w.size() == 3 && w[0] == "move") {
        auto x = parse_number(w[1]);
        auto y = parse_number(w[2]);
        if (x && y) return Move{*x, *y};
    }
    return std::nullopt;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string> CommandFileCursor::take_new(std::string_view text) {
    auto lines = split_lines(text);
    std::vector<std::string> fresh;
    if (lines.size() > handled_) {
        fresh.assign(lines.begin() + static_cast<std::ptrdiff_t>(handled_), lines.end());
    }
    handled_ = lines.size();
    return fresh;
}

}  // namespace winpos
