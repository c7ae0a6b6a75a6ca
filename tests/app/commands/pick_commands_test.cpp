#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/command_support.hpp"
#include "dialogs/file_dialogs.hpp"
#include "fakes/fake_file_dialogs.hpp"

namespace {

using command_support::value_of;
using Strings = std::vector<std::string>;

const char* const kEveryChooser[] = {"pick_pdf_cmd", "pick_image_cmd", "pick_audio_cmd", "pick_voice_cmd",
                                     "pick_folder_cmd"};

TEST(PickCommands, EachChooserOffersItsOneFilterAndAnswersThePath) {
    struct Case {
        std::string command;
        std::string filter;
        Strings extensions;
    };
    for (const auto& c : {Case{"pick_pdf_cmd", "Documents",
                               {"pdf", "docx", "pptx", "xlsx", "srt", "vtt", "txt", "md", "csv", "html", "htm", "png",
                                "jpg", "jpeg", "heic", "webp", "tiff"}},
                          Case{"pick_image_cmd", "Images",
                               {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif", "webp", "heic"}},
                          Case{"pick_audio_cmd", "Audio or video",
                               {"mp3", "m4a", "wav", "aiff", "aif", "flac", "ogg", "opus", "aac", "caf", "mp4", "mov",
                                "m4v", "webm", "mkv"}},
                          Case{"pick_voice_cmd", "Audio", {"mp3", "wav", "opus", "m4a", "flac"}}}) {
        fakes::FakeFileDialogs dialogs(std::string("/home/u/Report.PDF"));
        EXPECT_EQ(value_of(c.command), "/home/u/Report.PDF") << c.command;
        auto asked = dialogs.asked();
        ASSERT_EQ(asked.size(), 1u) << c.command;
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
    EXPECT_TRUE(asked[0].folder);
    EXPECT_FALSE(asked[0].filter.has_value());
}

TEST(PickCommands, CancelledIsNullAndBytesThatAreNotUtf8AreReplaced) {
    for (const char* command : kEveryChooser) {
        {
            fakes::FakeFileDialogs cancelled(std::nullopt);
            EXPECT_TRUE(value_of(command).is_null()) << command;
        }
        fakes::FakeFileDialogs odd(std::string("/tmp/caf\xE9.png"));
        EXPECT_EQ(value_of(command), "/tmp/caf\xEF\xBF\xBD.png") << command;
    }
}

TEST(PickCommands, WithoutADesktopEveryChooserAnswersNull) {
    for (const char* command : kEveryChooser) {
        EXPECT_TRUE(value_of(command).is_null()) << command;
    }
}

TEST(AnyCasePattern, MatchesTheExtensionInEveryLetterCase) {
    EXPECT_EQ(dialogs::any_case_pattern("pdf"), "*.[pP][dD][fF]");
    EXPECT_EQ(dialogs::any_case_pattern("mp3"), "*.[mM][pP]3");
    EXPECT_EQ(dialogs::any_case_pattern("a*b"), "*.[aA][*][bB]");
}

}  // namespace
