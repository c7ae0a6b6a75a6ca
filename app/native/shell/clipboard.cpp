#include "shell/clipboard.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtk/gtk.h>

#include "shell/main_thread.hpp"
#include "util/text.hpp"

namespace shell {

namespace {

// Shared by the waiting reader and GTK's answer, so that an answer arriving after the reader
// gave up touches only this.
struct PendingRead {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::string text;
};

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
    std::unique_ptr<std::shared_ptr<PendingRead>> pending(static_cast<std::shared_ptr<PendingRead>*>(data));
    std::lock_guard lock((*pending)->mutex);
    if (text != nullptr) (*pending)->text = util::utf8_lenient(text);
    (*pending)->done = true;
    (*pending)->answered.notify_all();
}

}  // namespace

void write_clipboard_text(const std::string& text) {
    std::string valid = util::utf8_lenient(text);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, valid.data(), static_cast<gint>(valid.size()));
    // Hand the text to a clipboard manager, where there is one, so it outlives this process.
    gtk_clipboard_store(clipboard);
}

std::string read_clipboard_text(std::chrono::milliseconds limit) {
    auto pending = std::make_shared<PendingRead>();
    post_to_main([pending] {
        gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_text,
                                   new std::shared_ptr<PendingRead>(pending));
    });
    std::unique_lock lock(pending->mutex);
    if (!pending->answered.wait_for(lock, limit, [&] { return pending->done; })) return {};
    return pending->text;
}

}  // namespace shell
