#include "shell/tray.hpp"

#include <cerrno>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "shell/main_thread.hpp"
#include "shell/tray_icon.hpp"

namespace shell {

// What a click on the icon runs; shared with the bus filter, which may outlive the tray briefly.
struct Tray::Clicks {
    std::function<void()> on_click;
};

namespace {

constexpr const char* kIconName = "orvane-tray";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// The indicator library exports the item but answers "Activate" (what a panel sends for a left
// click) with an unknown-method error. This filter sees the item's calls first: it answers that
// one itself and hands the click to the main thread; every other message (a middle click's
// "SecondaryActivate", scrolling, …) goes on to the library, which shows nothing for them.
// Runs on GDBus's worker thread.
GDBusMessage* take_clicks(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    if (g_strcmp0(g_dbus_message_get_interface(message), kItemInterface) != 0 ||
        g_strcmp0(g_dbus_message_get_member(message), "Activate") != 0) {
        return message;
    }
    // Queued before the answer goes out, so whatever the caller does next comes after it.
    std::shared_ptr<Tray::Clicks> clicks = *static_cast<std::shared_ptr<Tray::Clicks>*>(data);
    post_to_main([clicks] {
        if (clicks->on_click) clicks->on_click();
    });
    if ((g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) == 0) {
        GDBusMessage* reply = g_dbus_message_new_method_reply(message);
        g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
    }
    g_object_unref(message);
    return nullptr;
}

void forget_clicks(gpointer data) { delete static_cast<std::shared_ptr<Tray::Clicks>*>(data); }

std::string take_error(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// Writes the icon as PNG into {runtime folder}/orvane/icons and returns that folder.
util::Result<std::string, std::string> write_icon() {
    GBytes* pixels = g_bytes_new_static(tray_icon.data(), tray_icon.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, tray_icon_size,
                                                  tray_icon_size, tray_icon_size * 4);
    g_bytes_unref(pixels);
    gchar* png = nullptr;
    gsize png_size = 0;
    GError* error = nullptr;
    gboolean encoded = gdk_pixbuf_save_to_buffer(pixbuf, &png, &png_size, "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!encoded) return util::err("icon: " + take_error(error));

    gchar* folder = g_build_filename(g_get_user_runtime_dir(), "orvane", "icons", nullptr);
    std::string folder_text = folder;
    gchar* file = g_strconcat(folder, "/", kIconName, ".png", nullptr);
    g_free(folder);
    std::string result_error;
    if (g_mkdir_with_parents(folder_text.c_str(), 0700) != 0) {
        result_error = "icon folder " + folder_text + ": " + g_strerror(errno);
    } else if (!g_file_set_contents(file, png, static_cast<gssize>(png_size), &error)) {
        result_error = "icon: " + take_error(error);
    }
    g_free(file);
    g_free(png);
    if (!result_error.empty()) return util::err(result_error);
    return folder_text;
}

}  // namespace

void Tray::activated(GtkWidget*, void* data) {
    auto* entry = static_cast<Entry*>(data);
    if (entry->tray->on_item_) entry->tray->on_item_(entry->id);
}

util::Result<std::unique_ptr<Tray>, std::string> Tray::create(const std::string& indicator_id,
                                                              const std::vector<TrayItem>& items,
                                                              std::function<void(const std::string&)> on_item,
                                                              std::function<void()> on_click) {
    auto folder = write_icon();
    if (!folder) return util::err(folder.error());

    std::unique_ptr<Tray> tray(new Tray());
    tray->on_item_ = std::move(on_item);
    tray->menu_ = gtk_menu_new();
    g_object_ref_sink(tray->menu_);
    for (const auto& item : items) {
        GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
        auto& entry = tray->entries_.emplace_back(std::make_unique<Entry>(Entry{tray.get(), item.id}));
        g_signal_connect(widget, "activate", G_CALLBACK(&Tray::activated), entry.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), widget);
    }
    gtk_widget_show_all(tray->menu_);

    tray->indicator_ = app_indicator_new_with_path(indicator_id.c_str(), kIconName,
                                                   APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder->c_str());
    if (tray->indicator_ == nullptr) return util::err(std::string("the indicator could not be created"));
    app_indicator_set_menu(tray->indicator_, GTK_MENU(tray->menu_));
    app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);

    // The indicator exports its item on the shared session connection; without a session bus
    // it falls back to a plain status icon, whose clicks open the menu.
    tray->clicks_ = std::make_shared<Clicks>(Clicks{std::move(on_click)});
    tray->bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (tray->bus_ != nullptr) {
        tray->filter_id_ = g_dbus_connection_add_filter(tray->bus_, take_clicks,
                                                        new std::shared_ptr<Clicks>(tray->clicks_), forget_clicks);
    }
    return tray;
}

Tray::~Tray() {
    if (clicks_) clicks_->on_click = nullptr;
    if (bus_ != nullptr) {
        g_dbus_connection_remove_filter(bus_, filter_id_);
        g_object_unref(bus_);
    }
    if (indicator_ != nullptr) {
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(indicator_);
    }
    if (menu_ != nullptr) {
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
    }
}

}  // namespace shell
