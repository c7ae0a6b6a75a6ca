/*
 * Turns a request for a file or folder into a path handed to the caller's `done`. Both public
 * methods go through open_chooser, which posts the work to the main thread and returns at once;
 * the chooser's response signal later brings the path, or nothing on cancel, to `done`. The
 * callback travels in a heap-allocated Pending that the response handler takes over and frees.
 */
#include "shell/dialogs.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/main_thread.hpp"

namespace shell {

namespace {

struct Pending {
    dialogs::OnChosen done;
};

// The chosen file's local path; a choice without one (a remote location) counts as none.
dialogs::Choice chosen_path(GtkFileChooser* chooser) {
    // GTK returns a new reference here and g_file_get_path a new string, so both are released
    // below once the path is copied.
    GFile* file = gtk_file_chooser_get_file(chooser);
    if (file == nullptr) return std::nullopt;
    dialogs::Choice path;
    if (char* local = g_file_get_path(file)) {
        path = std::string(local);
        g_free(local);
    }
    g_object_unref(file);
    return path;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes back ownership of what open_chooser allocated, so it is freed on return whichever
    // response came.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    dialogs::Choice path;
    if (response == GTK_RESPONSE_ACCEPT) path = chosen_path(GTK_FILE_CHOOSER(dialog));
    // The dialog is released once GTK has finished emitting this signal.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer d) -> gboolean {
        g_object_unref(d);
        return G_SOURCE_REMOVE;
    }, dialog, nullptr);
    pending->done(std::move(path));
}

void open_chooser(Window& parent, std::string title, GtkFileChooserAction action,
                  std::optional<dialogs::FileFilter> filter, dialogs::OnChosen done) {
    // The task usually runs after the caller has returned, so it owns its title, filter and
    // callback; only `parent` is held by reference and must still exist then.
    post_to_main([&parent, title = std::move(title), action, filter = std::move(filter),
                  done = std::move(done)]() mutable {
        // Transient for the main window, so the desktop keeps the chooser in front of it.
        GtkWindow* owner = parent.widget() != nullptr ? GTK_WINDOW(parent.widget()) : nullptr;
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), owner, action, nullptr, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        if (filter) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter->name.c_str());
            for (const auto& extension : filter->extensions) {
                // Patterns add up: a file is listed when it matches one of them.
                gtk_file_filter_add_pattern(gtk_filter, dialogs::any_case_pattern(extension).c_str());
            }
            gtk_file_chooser_add_filter(chooser, gtk_filter);
        }
        auto* pending = new Pending{std::move(done)};
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
}

}  // namespace

void GtkFileDialogs::choose_file(const std::string& title, const dialogs::FileFilter& filter,
                                 dialogs::OnChosen done) {
    open_chooser(parent_, title, GTK_FILE_CHOOSER_ACTION_OPEN, filter, std::move(done));
}

void GtkFileDialogs::choose_folder(const std::string& title, dialogs::OnChosen done) {
    open_chooser(parent_, title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::nullopt, std::move(done));
}

}  // namespace shell
