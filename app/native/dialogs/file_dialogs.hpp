#pragma once
// The desktop's native file and folder choosers, behind a small interface: the desktop shell
// installs the real one (GTK), tests install a fake. Nothing here waits for the user: a chooser
// is opened and its answer arrives later through a callback.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dialogs {

// One filter of a chooser: its name and the extensions it lets through (without dots).
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// The chosen path as the file system spells it (bytes, not necessarily UTF-8), or nothing when
// the user cancelled or chose something that is not a local path.
using Choice = std::optional<std::string>;
using OnChosen = std::function<void(Choice)>;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Opens a chooser of one existing file, titled `title`, with `filter` as its only filter, in
    // front of the main window. Any thread may call; returns at once. `done` is called exactly
    // once, on the desktop's main thread, when the chooser closes.
    virtual void choose_file(const std::string& title, const FileFilter& filter, OnChosen done) = 0;
    // Opens a chooser of one folder, without filter or starting folder; otherwise as above.
    virtual void choose_folder(const std::string& title, OnChosen done) = 0;
};

// The installed choosers; without any (no desktop), every chooser answers nothing at once.
FileDialogs& file_dialogs();

// Installs `replacement` (owned by the caller, alive until replaced); nullptr removes it.
void set_file_dialogs(FileDialogs* replacement);

// Open a chooser through the installed ones, one at a time: while a chooser is open, a request
// for another (a button pressed twice, or a second picker) opens nothing and answers nothing
// at once; the open chooser answers its own request when it closes.
void choose_file(const std::string& title, const FileFilter& filter, OnChosen done);
void choose_folder(const std::string& title, OnChosen done);

// A glob pattern matching "*.{extension}" in any letter case ("pdf" -> "*.[pP][dD][fF]"), since
// the desktop's patterns are case-sensitive.
std::string any_case_pattern(const std::string& extension);

}  // namespace dialogs
