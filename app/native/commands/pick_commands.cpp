/*
 * Opens the desktop's file and folder choosers and turns the user's choice into the call's answer.
 * Each command passes a title, a filter where files are picked, and the callback from answer_with,
 * then returns; the Call lives in that callback until the chooser reports back.
 */
#include "commands/pick_commands.hpp"

#include "util/text.hpp"

namespace commands {

namespace {

// Takes the Call by value and moves it into the callback, which has to outlive the command that
// opened the chooser.
dialogs::OnChosen answer_with(Call call) {
    return [call = std::move(call)](dialogs::Choice chosen) {
        if (!chosen) {
            // No choice is an ordinary outcome, so it is answered as a null result and not as a
            // failure.
            call.ok(nlohmann::ordered_json(nullptr));
            return;
        }
        // JSON strings must be valid UTF-8 and nlohmann's dump throws on other bytes by default,
        // so the path is made valid first.
        call.ok(nlohmann::ordered_json(util::utf8_lenient(*chosen)));
    };
}

}  // namespace

const dialogs::FileFilter& documents_filter() {
    static const dialogs::FileFilter filter{
        "Documents",
        {"pdf", "docx", "pptx", "xlsx", "srt", "vtt", "txt", "md", "csv", "html", "htm", "png", "jpg", "jpeg",
         "heic", "webp", "tiff"}};
    return filter;
}

const dialogs::FileFilter& images_filter() {
    static const dialogs::FileFilter filter{"Images",
                                            {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif", "webp", "heic"}};
    return filter;
}

const dialogs::FileFilter& audio_filter() {
    static const dialogs::FileFilter filter{"Audio or video",
                                            {"mp3", "m4a", "wav", "aiff", "aif", "flac", "ogg", "opus", "aac", "caf",
                                             "mp4", "mov", "m4v", "webm", "mkv"}};
    return filter;
}

// Narrower than audio_filter: sound files only, with no video containers such as mp4 or mkv.
const dialogs::FileFilter& voice_filter() {
    static const dialogs::FileFilter filter{"Audio", {"mp3", "wav", "opus", "m4a", "flac"}};
    return filter;
}

// Each chooser is titled with what it picks, in the page's words for the button that opens it.
void pick_pdf_cmd(Call call) {
    dialogs::choose_file("Choose a document", documents_filter(), answer_with(std::move(call)));
}

void pick_image_cmd(Call call) {
    dialogs::choose_file("Select image", images_filter(), answer_with(std::move(call)));
}

void pick_audio_cmd(Call call) {
    dialogs::choose_file("Choose an audio or video file to transcribe and translate", audio_filter(),
                         answer_with(std::move(call)));
}

void pick_voice_cmd(Call call) {
    dialogs::choose_file("Load reference voice", voice_filter(), answer_with(std::move(call)));
}

void pick_folder_cmd(Call call) {
    dialogs::choose_folder("Choose the folder where audio files are saved", answer_with(std::move(call)));
}

}  // namespace commands
