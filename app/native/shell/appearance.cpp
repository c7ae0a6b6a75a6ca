/*
 * Keeps GTK's prefer-dark setting in step with the desktop's color scheme, read from the settings
 * portal on the session bus. follow() subscribes to changes and then asks for the current value;
 * signals and replies both end in State::apply, which sets the GTK property. The callbacks hold a
 * bare pointer to the State, so the destructor cancels the pending call and unsubscribes before
 * the State goes.
 */
#include "shell/appearance.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace shell {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// The value inside any number of variant wrappers (the portal's older Read wraps it twice).
GVariant* unwrap(GVariant* value) {
    // Takes a reference of its own so the loop can release each wrapper without touching the
    // caller's. A number wrapped twice takes two passes, and the caller must unref the result.
    GVariant* current = g_variant_ref(value);
    while (g_variant_is_of_type(current, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(current);
        g_variant_unref(current);
        current = inner;
    }
    return current;
}

}  // namespace

struct SystemAppearance::State {
    GDBusConnection* bus = nullptr;
    GCancellable* cancel = nullptr;
    guint subscription = 0;
    // What the GTK theme chose before the portal had a say.
    gboolean theme_default = FALSE;

    // 1 gives dark and 2 gives light. Any other number, or a value that is not a uint32 (counted
    // as 0), returns to the theme's own choice, so going from 1 to 0 undoes the dark setting.
    void apply(GVariant* value) {
        GVariant* scheme = unwrap(value);
        guint32 number = g_variant_is_of_type(scheme, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(scheme) : 0;
        g_variant_unref(scheme);
        gboolean dark = number == 1 ? TRUE : (number == 2 ? FALSE : theme_default);
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
    }

    // The subscription does not filter by argument, so changes of unrelated settings arrive here
    // too and are dropped by the comparison. The two strings are borrowed from parameters; only
    // value is owned and needs the unref.
    static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self) {
        const gchar* name_space = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
        if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) static_cast<State*>(self)->apply(value);
        g_variant_unref(value);
    }

    // ReadOne first; portals older than version 2 only have Read.
    void read(const char* method) {
        // The wait is limited to 2000 ms. A reply that is not a single variant is reported as an
        // error, so it takes the same path in finish() as a failed call.
        g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, method, g_variant_new("(ss)", kNamespace, kKey),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, cancel,
                               g_strcmp0(method, "ReadOne") == 0 ? &State::on_read_one : &State::on_read, this);
    }
    static void on_read_one(GObject* source, GAsyncResult* result, gpointer self) { finish(source, result, self, true); }
    static void on_read(GObject* source, GAsyncResult* result, gpointer self) { finish(source, result, self, false); }
    // first_try is true only for ReadOne, so at most two calls are made. After a cancellation self
    // must not be touched, as the State may already be freed.
    static void finish(GObject* source, GAsyncResult* result, gpointer self, bool first_try) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply == nullptr) {
            // A cancelled call means the state is gone; any other failure: try the older method
            // once, then leave the GTK theme in charge.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_error_free(error);
            if (!cancelled && first_try) static_cast<State*>(self)->read("Read");
            return;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        static_cast<State*>(self)->apply(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
};

std::unique_ptr<SystemAppearance> SystemAppearance::follow() {
    auto state = std::make_unique<State>();
    state->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Without a session bus there is nothing to follow: the caller gets null and the GTK setting
    // stays as it was.
    if (state->bus == nullptr) return nullptr;
    // Must be read before the first apply(), which overwrites this same property.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &state->theme_default, nullptr);
    state->cancel = g_cancellable_new();
    // Subscribing before the read means that a change made between the two is not missed.
    state->subscription = g_dbus_connection_signal_subscribe(
        state->bus, kPortal, kSettings, "SettingChanged", kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &State::on_changed, state.get(), nullptr);
    state->read("ReadOne");
    return std::unique_ptr<SystemAppearance>(new SystemAppearance(std::move(state)));
}

SystemAppearance::SystemAppearance(std::unique_ptr<State> state) : state_(std::move(state)) {}

// bus and cancel are used without null checks, because follow() builds the object only after both
// are set.
SystemAppearance::~SystemAppearance() {
    g_cancellable_cancel(state_->cancel);
    g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
    g_object_unref(state_->cancel);
    g_object_unref(state_->bus);
}

}  // namespace shell
