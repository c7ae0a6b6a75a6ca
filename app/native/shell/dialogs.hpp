#pragma once
// The desktop's file choosers on GTK: GtkFileChooserNative (a portal where the desktop offers
// one, else GTK's own dialog), opened on the main thread and answered from its response, so no
// thread waits while the user chooses.

#include "dialogs/file_dialogs.hpp"
#include "shell/window.hpp"

namespace shell {

class GtkFileDialogs final : public dialogs::FileDialogs {
public:
    // Choosers are transient for `parent` (the main window), which must outlive this object.
    explicit GtkFileDialogs(Window& parent) : parent_(parent) {}

    void choose_file(const std::string& title, const dialogs::FileFilter& filter, dialogs::OnChosen done) override;
    void choose_folder(const std::string& title, dialogs::OnChosen done) override;

private:
    Window& parent_;
};

}  // namespace shell
