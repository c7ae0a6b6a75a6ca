#pragma once
// The page's file and folder choosers. Each answers the chosen path as text (bytes that are not
// UTF-8 replaced by U+FFFD), or null when the user cancelled or chose something that is not a
// local path; they never fail. The answer comes when the chooser closes: no thread waits for it.
// One chooser is open at a time: a request made while one is open answers null at once.

#include "commands/call.hpp"
#include "dialogs/file_dialogs.hpp"

namespace commands {

// The filters of the two job choosers and the two speech choosers.
const dialogs::FileFilter& documents_filter();
const dialogs::FileFilter& images_filter();
const dialogs::FileFilter& audio_filter();
const dialogs::FileFilter& voice_filter();

// One existing file of the "Documents" filter.
void pick_pdf_cmd(Call call);

// One existing file of the "Images" filter.
void pick_image_cmd(Call call);

// One existing audio or video file to transcribe.
void pick_audio_cmd(Call call);

// One reference recording for the Advanced voice engine.
void pick_voice_cmd(Call call);

// One folder (the speech output folder).
void pick_folder_cmd(Call call);

}  // namespace commands
