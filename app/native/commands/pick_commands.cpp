#include "commands/pick_commands.hpp"

#include "util/text.hpp"

namespace commands {

namespace {

dialogs::OnChosen answer_with(Call call) {
    return [call = std::move(call)](dialogs::Choice chosen) {
        if (!chosen) {
            call.ok(nlohmann::ordered_json(nullptr));
            return;
        }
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

const dialogs::FileFilter& voice_filter() {
    static const dialogs::FileFilter filter{"Audio", {"mp3", "wav", "opus", "m4a", "flac"}};
    return filter;
}

void pick_pdf_cmd(Call call) { dialogs::file_dialogs().choose_file(documents_filter(), answer_with(std::move(call))); }

void pick_image_cmd(Call call) { dialogs::file_dialogs().choose_file(images_filter(), answer_with(std::move(call))); }

void pick_audio_cmd(Call call) { dialogs::file_dialogs().choose_file(audio_filter(), answer_with(std::move(call))); }

void pick_voice_cmd(Call call) { dialogs::file_dialogs().choose_file(voice_filter(), answer_with(std::move(call))); }

void pick_folder_cmd(Call call) { dialogs::file_dialogs().choose_folder(answer_with(std::move(call))); }

}  // namespace commands
