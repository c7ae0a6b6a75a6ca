/*
 * Pins the text forms of a window frame and the files that hold them. The number format comes
 * first, then the JSON written from a frame and parsed back, then the choice of path for that JSON
 * and a round trip through disk. The last tests cover a separate plain-text log of frames. Tests
 * that touch disk or look up the home folder work in temporary folders.
 */
#include "winpos/window_file.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "util/file_io.hpp"
#include "winpos/frame_log.hpp"
#include "winpos/number_text.hpp"

namespace winpos {
namespace {

TEST(NumberTextTest, WritesTheShortestRoundTripForm) {
    // The shortest form is still plain decimal: 1e6 gives 1000000 and 1e-7 gives 0.0000001, with
    // no exponent. One third needs sixteen digits to read back as the same double.
    const std::pair<double, const char*> cases[] = {
        {120, "120"},   {35.5, "35.5"}, {-20, "-20"},       {0, "0"},
        {0.1, "0.1"},   {-0.25, "-0.25"}, {1e6, "1000000"}, {1.0 / 3, "0.3333333333333333"},
        {2560.75, "2560.75"}, {1e-7, "0.0000001"}, {123456789012.5, "123456789012.5"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(number_text(value), text) << value;
}

TEST(FrameJsonTest, HasFixedKeyOrderAndNoSpaces) {
    EXPECT_EQ(frame_json(Frame{100, 200.5, 900, 500}), R"({"x":100,"y":200.5,"w":900,"h":500})");
    EXPECT_EQ(frame_json(Frame{-1280, -35.5, 1, 2}), R"({"x":-1280,"y":-35.5,"w":1,"h":2})");
}

TEST(ParseFrameJsonTest, AcceptsOnlyAnObjectOfFourNumbers) {
    // Key order, spaces and unknown keys do not matter, and 4e1 reads as 40. A missing key, a
    // quoted number, null, an unclosed object or bytes that are not UTF-8 give no frame at all,
    // not a partly filled one.
    const std::pair<const char*, std::optional<Frame>> cases[] = {
        {R"({"x":100,"y":200,"w":900,"h":500})", Frame{100, 200, 900, 500}},
        {R"( { "h": 1.5, "w": 2, "y": -3, "x": 4e1, "extra": true } )", Frame{40, -3, 2, 1.5}},
        {R"({"x":100,"y":200,"w":900})", std::nullopt},
        {R"({"x":"100","y":200,"w":900,"h":500})", std::nullopt},
        {R"({"x":null,"y":200,"w":900,"h":500})", std::nullopt},
        {R"([100,200,900,500])", std::nullopt},
        {R"({"x":100,"y":200,"w":900,"h":500)", std::nullopt},
        {"", std::nullopt},
        {"\xff\xfe", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_frame_json(text), expected) << text;
}

TEST(WindowFileTest, LivesInTheIdentifierFolderUnderXdgConfigHome) {
    support::TempHome home;
    EXPECT_EQ(file(), home.path() / ".config" / "com.orvane.app" / "window.json");
}

TEST(WindowFileTest, FallsBackToHomeDotConfig) {
    support::TempHome home;
    // An empty or relative XDG_CONFIG_HOME counts as unset, so the path does not depend on the
    // working directory.
    for (const char* unusable : {"", "relative/config"}) {
        support::ScopedEnv config("XDG_CONFIG_HOME", std::string(unusable));
        EXPECT_EQ(file(), home.path() / ".config" / "com.orvane.app" / "window.json") << unusable;
    }
    support::ScopedEnv no_config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(file(), home.path() / ".config" / "com.orvane.app" / "window.json");
}

TEST(WindowFileTest, NoneWithoutAnyBaseFolder) {
    support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    support::ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(file(), std::nullopt);
}

TEST(WindowFileTest, WriteCreatesTheFolderAndReadsBack) {
    support::TempHome home;
    // Two folder levels are missing here, so write_frame has to create the whole chain.
    auto path = home.path() / "deep" / "er" / "window.json";
    write_frame(path, Frame{12.5, -40, 900, 500});
    EXPECT_EQ(util::read_file(path).value(), R"({"x":12.5,"y":-40,"w":900,"h":500})");
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(read_frame(path), (Frame{12.5, -40, 900, 500}));
    EXPECT_EQ(read_frame(home.path() / "missing.json"), std::nullopt);
}

TEST(FrameLogTest, AppendsOneLinePerReport) {
    support::TempDir dir;
    auto log = dir.path() / "frames.log";
    append_frame_log(log, frame_log_line(Frame{100, 200, 900, 500}, true, false));
    append_frame_log(log, frame_log_line(Frame{-3.5, 0, 640.25, 480}, false, true));
    EXPECT_EQ(util::read_file(log).value(), "100 200 900 500 true false\n-3.5 0 640.25 480 false true\n");
}

TEST(FrameLogTest, AnUnopenableLogWritesNothing) {
    support::TempDir dir;
    append_frame_log("", "x\n");
    // Unlike write_frame, the log does not create its parent folder, and a failed open is silent.
    append_frame_log(dir.path() / "no-such-folder" / "frames.log", "x\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no-such-folder"));
}

}  // namespace
}  // namespace winpos
