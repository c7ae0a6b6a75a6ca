// The speech choosers through a fake dialog.

#include <gtest/gtest.h>

#include "../commands/command_support.hpp"
#include "fakes/fake_file_dialogs.hpp"

namespace {

using command_support::value_of;

TEST(SpeechPickers, AskForTheirFilterAndAnswerTheChoice) {
    struct Case {
        const char* command;
        const char* filter;
        std::vector<std::string> extensions;
    };
    // Each command must ask once, for a file and not a folder, with exactly this filter name and
    // list in this order.
    for (const auto& c : {Case{"pick_audio_cmd", "Audio or video",
                               {"mp3", "m4a", "wav", "aiff", "aif", "flac", "ogg", "opus", "aac", "caf", "mp4", "mov",
                                "m4v", "webm", "mkv"}},
                          Case{"pick_voice_cmd", "Audio", {"mp3", "wav", "opus", "m4a", "flac"}}}) {
        {
            // The upper-case ending is answered unchanged, although the filter lists lower case
            // only.
            fakes::FakeFileDialogs dialogs(std::string("/home/u/TALK.MP3"));
            EXPECT_EQ(value_of(c.command), "/home/u/TALK.MP3");
            ASSERT_EQ(dialogs.asked().size(), 1u);
            EXPECT_FALSE(dialogs.asked()[0].folder);
            EXPECT_EQ(dialogs.asked()[0].filter->name, c.filter);
            EXPECT_EQ(dialogs.asked()[0].filter->extensions, c.extensions);
        }
        {
            // No choice, as when the dialog is cancelled, answers null and not an error.
            fakes::FakeFileDialogs dialogs(std::nullopt);
            EXPECT_EQ(value_of(c.command), nullptr);
        }
        {
            // Linux file names may hold bytes that are not UTF-8, but JSON text may not. The lone
            // 0xFF therefore comes back as U+FFFD, which is EF BF BD in UTF-8.
            fakes::FakeFileDialogs dialogs(std::string("/home/u/b\xff.wav"));
            EXPECT_EQ(value_of(c.command), "/home/u/b\xEF\xBF\xBD.wav");
        }
    }
}

}  // namespace
