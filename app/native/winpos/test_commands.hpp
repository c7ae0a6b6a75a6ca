#pragma once
// The test-command file: a file that a test appends lines to, each line one request to the main
// window. Only the lines added since the last poll are executed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace winpos {

// "frame": append the main window's frame and state to the frame log.
struct ReportFrame {
    friend bool operator==(const ReportFrame&, const ReportFrame&) = default;
};

// "hide": hide the main window.
struct Hide {
    friend bool operator==(const Hide&, const Hide&) = default;
};

// "move X Y": move the main window to the logical position (X, Y).
struct Move {
    double x = 0;
    double y = 0;
    friend bool operator==(const Move&, const Move&) = default;
};

// "copy": run the selected-text delivery, as a double copy press would.
struct Copy {
    friend bool operator==(const Copy&, const Copy&) = default;
};

// "shift6 X": a screen request with the target X, as the global shortcut would send it.
struct ScreenShortcut {
    std::string text;
    friend bool operator==(const ScreenShortcut&, const ScreenShortcut&) = default;
};

// A feature that adds a command adds its alternative here and its case to parse_test_command
// and to the executor.
using TestCommand = std::variant<ReportFrame, Hide, Move, Copy, ScreenShortcut>;

// The command on one line; none for anything else (unknown words, wrong word count, a number
// that does not parse, an empty line). Words are separated by runs of white space.
std::optional<TestCommand> parse_test_command(std::string_view line);

// Lines end at "\n"; a trailing "\r" is removed; a last line without a line end still counts.
std::vector<std::string> split_lines(std::string_view text);

// Remembers how many lines of the file have been handled.
class CommandFileCursor {
public:
    // The lines of `text` after those already handled. A file shorter than before (truncated
    // or replaced) yields nothing, and only lines appended after that are new.
    std::vector<std::string> take_new(std::string_view text);

private:
    std::size_t handled_ = 0;
};

}  // namespace winpos
