#include "shell/clipboard.hpp"

#include <gtk/gtk.h>

#include "util/text.hpp"

namespace shell {

void write_clipboard_text(const std::string& text) {
    std::string valid = util::utf8_lenient(text);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, valid.data(), static_cast<gint>(valid.size()));
    // Hand the text to a clipboard manager, where there is one, so it outlives this process.
    gtk_clipboard_store(clipboard);
}

}  // namespace shell
