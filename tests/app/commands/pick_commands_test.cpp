/*
 * Drives the five picker commands against a fake in place of the desktop's file dialogs, which
 * records each chooser asked for and answers with a path or a cancel. Most tests call a command
 * and wait for its value; the one-at-a-time test needs a chooser left open, so it dispatches
 * without waiting, keeps a future for the answer and closes the held chooser itself. A fake stays
 * in force while its object lives, so each test creates it before the command runs. The last test
 * checks the patterns that let an extension match in either letter case.
 */
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/command_support.hpp"
#include "commands/dispatcher.hpp"
#include "dialogs/file_dialogs.hpp"
#include "fakes/fake_file_dialogs.hpp"

namespace {

using command_support::value_of;
using Strings = std::vector<std::string>;

// Cancelling, a missing desktop and an already open chooser must look the same from each of these
// commands, so the loops below run over this one list.
const char* const kEveryChooser[] = {"pick_pdf_cmd", "pick_image_cmd", "pick_audio_cmd", "pick_voice_cmd",
                                     "pick_folder_cmd"};

TEST(PickCommands, EachChooserIsTitledWithWhatItPicksOffersItsOneFilterAndAnswersThePath) {
    struct Case {
        std::string command;
        std::string title;
        std::string filter;
        Strings extensions;
    };
    for (const auto& c : {Case{"pick_pdf_cmd", "Choose a document", "Documents",
                               {"pdf", "docx", "pptx", "xlsx", "srt", "vtt", "txt", "md", "csv", "html", "htm", "png",
                                "jpg", "jpeg", "heic", "webp", "tiff"}},
                          Case{"pick_image_cmd", "Select image", "Images",
                               {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif", "webp", "heic"}},
                          Case{"pick_audio_cmd", "Choose an audio or video file to transcribe and translate",
                               "Audio or video",
                               {"mp3", "m4a", "wav", "aiff", "aif", "flac", "ogg", "opus", "aac", "caf", "mp4", "mov",
                                "m4v", "webm", "mkv"}},
                          Case{"pick_voice_cmd", "Load reference voice", "Audio", {"mp3", "wav", "opus", "m4a", "flac"}}}) {
        // A new fake for each case starts with an empty record, so the count of one below belongs
        // to this command alone. The same PDF path is answered to the image and audio pickers too:
        // the filter guides the dialog, and the chosen path is not checked against it.
        fakes::FakeFileDialogs dialogs(std::string("/home/u/Report.PDF"));
        EXPECT_EQ(value_of(c.command), "/home/u/Report.PDF") << c.command;
        auto asked = dialogs.asked();
        // An assertion that ends the test here, since the lines below read the first element.
        ASSERT_EQ(asked.size(), 1u) << c.command;
        EXPECT_EQ(asked[0].title, c.title);
        EXPECT_FALSE(asked[0].folder);
        ASSERT_TRUE(asked[0].filter.has_value());
        EXPECT_EQ(asked[0].filter->name, c.filter);
        EXPECT_EQ(asked[0].filter->extensions, c.extensions);
    }
}

TEST(PickCommands, FolderChooserHasNoFilter) {
    fakes::FakeFileDialogs dialogs(std::string("/home/u/Speech"));
    EXPECT_EQ(value_of("pick_folder_cmd"), "/home/u/Speech");
    auto asked = dialogs.asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Choose the folder where audio files are saved");
    EXPECT_TRUE(asked[0].folder);
    EXPECT_FALSE(asked[0].filter.has_value());
}

// Whether the choosers were asked for `count` choices within a few seconds (the commands open
// them from the runtime's pool).
bool asked_within(const fakes::FakeFileDialogs& dialogs, std::size_t count) {
    // The steady clock keeps the limit at five seconds even if the system time is changed
    // meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (dialogs.asked().size() < count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The answer of a call dispatched now, as it comes.
std::future<commands::Answer> dispatched(const std::string& command) {
    // The callback and this function share the promise, because the answer may come long after
    // this function has returned.
    auto promise = std::make_shared<std::promise<commands::Answer>>();
    commands::dispatch(command, nlohmann::json::object(),
                       [promise](commands::Answer answer) { promise->set_value(std::move(answer)); });
    // Taking the future after the dispatch loses nothing: a value set earlier is kept in the
    // shared state.
    return promise->get_future();
}

// Waiting does not consume the answer, so the caller can still call get() afterwards. A limit of
// zero only asks whether it is there already.
bool answered_within(std::future<commands::Answer>& answer, std::chrono::milliseconds limit) {
    return answer.wait_for(limit) == std::future_status::ready;
}

// A button pressed twice, or another picker pressed while a chooser is open: the later requests
// answer null at once and open nothing; once the chooser has answered, the next one opens.
TEST(PickCommands, OneChooserAtATime) {
    using namespace std::chrono_literals;
    // A held fake leaves its chooser open until close_all(), which keeps the first command pending
    // while the others are tried.
    fakes::FakeFileDialogs dialogs(std::string("/home/u/voice.wav"), /*held=*/true);
    auto first = dispatched("pick_voice_cmd");
    ASSERT_TRUE(asked_within(dialogs, 1));
    // The list includes pick_voice_cmd itself, so this covers both the same button pressed again
    // and a different picker.
    for (const char* command : kEveryChooser) {
        auto later = dispatched(command);
        ASSERT_TRUE(answered_within(later, 5s)) << command;
        auto answer = later.get();
        ASSERT_TRUE(answer.ok()) << command;
        EXPECT_TRUE(answer.value().is_null()) << command;
    }
    // Still the first request only: five more commands have answered and none reached the dialogs.
    EXPECT_EQ(dialogs.asked().size(), 1u);
    EXPECT_FALSE(answered_within(first, 0ms));

    dialogs.close_all();
    ASSERT_TRUE(answered_within(first, 5s));
    EXPECT_EQ(first.get().value(), "/home/u/voice.wav");

    auto next = dispatched("pick_folder_cmd");
    // The record keeps growing over the fake's life, so the second chooser shows as a count of
    // two.
    ASSERT_TRUE(asked_within(dialogs, 2));
    dialogs.close_all();
    ASSERT_TRUE(answered_within(next, 5s));
    EXPECT_EQ(next.get().value(), "/home/u/voice.wav");
}

TEST(PickCommands, CancelledIsNullAndBytesThatAreNotUtf8AreReplaced) {
    for (const char* command : kEveryChooser) {
        {
            fakes::FakeFileDialogs cancelled(std::nullopt);
            EXPECT_TRUE(value_of(command).is_null()) << command;
        }
        // The byte E9 announces a three-byte UTF-8 sequence, but a dot follows it, so it is
        // invalid. It becomes U+FFFD, the bytes EF BF BD, and the rest of the path is kept.
        fakes::FakeFileDialogs odd(std::string("/tmp/caf\xE9.png"));
        EXPECT_EQ(value_of(command), "/tmp/caf\xEF\xBF\xBD.png") << command;
    }
}

// No fake is created here, so the commands meet whatever stands in when no dialogs are available,
// and must answer null, not fail.
TEST(PickCommands, WithoutADesktopEveryChooserAnswersNull) {
    for (const char* command : kEveryChooser) {
        EXPECT_TRUE(value_of(command).is_null()) << command;
    }
}

// Each letter becomes a bracket pair and a digit stays as it is, so "mp3" gives [mM][pP]3. A star
// inside the extension is put in brackets, which makes it match a literal star and not any run of
// characters.
TEST(AnyCasePattern, MatchesTheExtensionInEveryLetterCase) {
    EXPECT_EQ(dialogs::any_case_pattern("pdf"), "*.[pP][dD][fF]");
    EXPECT_EQ(dialogs::any_case_pattern("mp3"), "*.[mM][pP]3");
    EXPECT_EQ(dialogs::any_case_pattern("a*b"), "*.[aA][*][bB]");
}

}  // namespace
