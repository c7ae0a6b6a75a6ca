/*
 * Acts on the running application as an outside client, over X11 for its windows and over the
 * session bus for its tray item. The window functions each open their own display connection, look
 * among the root window's direct children for a title, read or send something, and close the
 * connection again. The tray functions fetch the exported menu layout, or call the item directly,
 * with a limit of 5000 ms on each call. Failures come back as an empty result, false, zero or an
 * error text. KeyGrab differs in keeping its connection open, because the grab lasts only as long
 * as that does.
 */
#include "e2e/desktop_client.hpp"

#include <gio/gio.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace e2e {

namespace {

// Looks only at direct children of the parent, not deeper, and stops at the first whose title
// matches exactly. Under a window manager that puts windows into frames of its own, the
// application's window would not be a direct child of the root.
std::optional<Window> find_window(Display* display, Window parent, const std::string& title) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The menu's items in order: their ids and "label" properties.
std::vector<std::pair<gint32, std::string>> menu_items(GVariant* layout) {
    // The layout is (revision, (id, properties, children)), so child 1 is the root item and child
    // 2 of that is its list of children. Submenus are not entered.
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    std::vector<std::pair<gint32, std::string>> items;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        // Each child sits in a variant of its own and has to be unwrapped before its fields can be
        // read.
        GVariant* item = g_variant_get_variant(boxed);
        gint32 id = 0;
        GVariant* props = nullptr;
        g_variant_get(item, "(i@a{sv}av)", &id, &props, nullptr);
        const gchar* text = nullptr;
        // "&s" only borrows the text from props, so it is copied into the list before props is
        // released. An item without a label keeps its place with an empty text.
        items.emplace_back(id, g_variant_lookup(props, "label", "&s", &text) ? text : "");
        g_variant_unref(props);
        g_variant_unref(item);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    return items;
}

// The tray menu's layout as the indicator exports it; null until it is on the bus.
GVariant* menu_layout(GDBusConnection* bus, const std::string& bus_name, const std::string& indicator_id) {
    const std::string path = "/org/ayatana/NotificationItem/" + indicator_id + "/Menu";
    // Asks from the root item (0) with no depth limit (-1); the empty name list means all
    // properties. The caller has to unref the result.
    return g_dbus_connection_call_sync(bus, bus_name.c_str(), path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                                       g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                                       G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                       nullptr);
}

}  // namespace

std::optional<std::string> window_class(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    std::optional<std::string> found;
    if (auto window = find_window(display, DefaultRootWindow(display), title)) {
        XClassHint hint{};
        if (XGetClassHint(display, *window, &hint)) {
            // A window without the hint gives nothing, while a hint without a class part gives an
            // empty string.
            found = hint.res_class != nullptr ? hint.res_class : "";
            if (hint.res_name != nullptr) XFree(hint.res_name);
            if (hint.res_class != nullptr) XFree(hint.res_class);
        }
    }
    XCloseDisplay(display);
    return found;
}

int shown_windows_titled(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int shown = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            char* name = nullptr;
            if (!XFetchName(display, children[i], &name) || name == nullptr) continue;
            XWindowAttributes attributes{};
            // IsViewable needs the window and its ancestors to be mapped, so a hidden window with
            // the right title is not counted.
            if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                ++shown;
            }
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    XCloseDisplay(display);
    return shown;
}

std::optional<std::string> transient_for(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    std::optional<std::string> owner;
    Window parent = 0;
    if (auto window = find_window(display, DefaultRootWindow(display), title);
        window && XGetTransientForHint(display, *window, &parent) && parent != 0) {
        char* name = nullptr;
        if (XFetchName(display, parent, &name) && name != nullptr) {
            owner = name;
            XFree(name);
        } else {
            // An owner without a title gives an empty string, which keeps it apart from having no
            // owner.
            owner = "";
        }
    }
    XCloseDisplay(display);
    return owner;
}

bool request_close(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    auto window = find_window(display, DefaultRootWindow(display), title);
    if (window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = *window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        // Format 32 makes the data an array of longs: the protocol's atom first, then the time.
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        XSendEvent(display, *window, False, NoEventMask, &event);
        XSync(display, False);
    }
    XCloseDisplay(display);
    // True means that the request was sent, not that the window has closed.
    return window.has_value();
}

bool resize_window(const std::string& title, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    auto window = find_window(display, DefaultRootWindow(display), title);
    if (window) {
        // Both sizes must be above zero: X answers zero with an error, and Xlib's default error
        // handler ends the process.
        XResizeWindow(display, *window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
    }
    XCloseDisplay(display);
    return window.has_value();
}

std::optional<std::pair<int, int>> min_size_hint(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    std::optional<std::pair<int, int>> found;
    if (auto window = find_window(display, DefaultRootWindow(display), title)) {
        XSizeHints hints{};
        long supplied = 0;
        // The call can succeed for a window that states other hints only; the flag tells whether
        // the minimum fields were filled in.
        if (XGetWMNormalHints(display, *window, &hints, &supplied) && (hints.flags & PMinSize)) {
            found = std::pair{hints.min_width, hints.min_height};
        }
    }
    XCloseDisplay(display);
    return found;
}

std::optional<std::array<int, 3>> screen_pixel(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    std::optional<std::array<int, 3>> colour;
    // The point must lie on the screen, or the server answers with an error instead of an image.
    if (XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap)) {
        unsigned long pixel = XGetPixel(image, 0, 0);
        // Moves the masked bits down to bit 0 and scales them to 0..255. With mask 0xF800 the
        // shift is 11 and the top 31, so a field of 16 gives 16 * 255 / 31 = 131. A zero mask is
        // answered first because the loop would find no set bit to stop at.
        auto channel = [pixel](unsigned long mask) {
            if (mask == 0) return 0;
            int shift = 0;
            while (((mask >> shift) & 1UL) == 0) ++shift;
            unsigned long value = (pixel & mask) >> shift;
            unsigned long top = mask >> shift;
            return static_cast<int>(value * 255 / top);
        };
        colour = std::array{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return colour;
}

bool click_tray_item(const std::string& bus_name, const std::string& indicator_id, const std::string& label) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    const std::string path = "/org/ayatana/NotificationItem/" + indicator_id + "/Menu";
    GVariant* layout = menu_layout(bus, bus_name, indicator_id);
    bool clicked = false;
    if (layout != nullptr) {
        for (const auto& [id, text] : menu_items(layout)) {
            // Ids come from the layout just fetched; the first item with the label is clicked and
            // the rest are left alone.
            if (text != label) continue;
            GVariant* done = g_dbus_connection_call_sync(
                bus, bus_name.c_str(), path.c_str(), "com.canonical.dbusmenu", "Event",
                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            // An answer shows that the application took the event, not that the item's action has
            // finished.
            clicked = done != nullptr;
            if (done != nullptr) g_variant_unref(done);
            break;
        }
        g_variant_unref(layout);
    }
    // The session connection is shared within the process, so this gives back only the reference
    // taken above.
    g_object_unref(bus);
    return clicked;
}

std::vector<std::string> tray_item_labels(const std::string& bus_name, const std::string& indicator_id) {
    std::vector<std::string> labels;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return labels;
    if (GVariant* layout = menu_layout(bus, bus_name, indicator_id)) {
        for (const auto& item : menu_items(layout)) labels.push_back(item.second);
        g_variant_unref(layout);
    }
    g_object_unref(bus);
    return labels;
}

std::optional<std::string> click_tray_icon(const std::string& bus_name, const std::string& indicator_id,
                                           const std::string& method) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return std::string("no session bus");
    const std::string path = "/org/ayatana/NotificationItem/" + indicator_id;
    GError* error = nullptr;
    GVariant* done = g_dbus_connection_call_sync(bus, bus_name.c_str(), path.c_str(), "org.kde.StatusNotifierItem",
                                                 method.c_str(), g_variant_new("(ii)", 10, 10), nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    std::optional<std::string> failure;
    if (done != nullptr) {
        g_variant_unref(done);
    } else {
        // The message is copied into the result before g_clear_error frees it.
        failure = error != nullptr ? error->message : "no answer";
        g_clear_error(&error);
    }
    g_object_unref(bus);
    return failure;
}

bool bus_name_owned(const std::string& bus_name) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    // The question goes to the bus itself, so it is answered even when nobody owns the name.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", bus_name.c_str()), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned;
}

namespace {

// Xlib's error handler takes no user data, so the error code reaches the constructor through this
// global.
int g_grab_error = 0;

int remember_error(Display*, XErrorEvent* event) {
    g_grab_error = event->error_code;
    return 0;
}

}  // namespace

KeyGrab::KeyGrab() {
    Display* display = XOpenDisplay(nullptr);
    display_ = display;
    if (display == nullptr) return;
    g_grab_error = 0;
    auto* previous = XSetErrorHandler(remember_error);
    XGrabKey(display, XKeysymToKeycode(display, XK_6), Mod4Mask | ShiftMask, DefaultRootWindow(display), False,
             GrabModeAsync, GrabModeAsync);
    // XGrabKey is only queued and reports no result. The sync brings back a refusal while
    // remember_error is still installed; with the old handler already restored, held_ would be
    // wrong.
    XSync(display, False);
    XSetErrorHandler(previous);
    held_ = g_grab_error == 0;
}

KeyGrab::~KeyGrab() {
    // The server drops a client's grabs when its connection closes, so no separate ungrab is
    // needed.
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

}  // namespace e2e
