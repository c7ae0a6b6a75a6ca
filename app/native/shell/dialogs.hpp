#pragma once
// The desktop's file choosers on GTK: GtkFileChooserNative (a portal where the desktop offers
// one, else GTK's own dialog), opened on the main thread and answered from its response, so no
// thread waits while the user chooses.

#include "dialogs/file_dialogs.hpp"

namespace shell {

class GtkFileDialogs final : public dialogs::FileDialogs {
public:
    void choose_file(const dialogs::FileFilter& filter, dialogs::OnChosen done) override;
    void choose_folder(dialogs::OnChosen done) override;
};

}  // namespace shell
