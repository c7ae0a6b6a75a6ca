#include "shell/global_shortcut.hpp"

#include <string>
#include <vector>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace shell {

namespace {

struct Grab {
    unsigned int keycode = 0;
    unsigned int modifiers = 0;
    std::function<void()> on_press;
    // Between the press that fired and the key's release: the key's auto-repeat presses
    // arrive meanwhile and must not fire again.
    bool down = false;
};

// Grabs live as long as the process; the filter reads them on the main thread.
std::vector<Grab>& grabs() {
    static std::vector<Grab> all;
    return all;
}

// Lock modifiers that must not stop the shortcut from firing.
constexpr unsigned int kIgnored[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned int kRelevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// One press counts once, however long the key is held. With detectable auto-repeat (asked for
// below, and GDK's own choice too) a held key sends further presses but no release until it
// is really let go; the grab delivers that release to us whatever modifiers are still held.
GdkFilterReturn key_filter(GdkXEvent* native, GdkEvent*, gpointer) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type == KeyRelease) {
        bool ours = false;
        for (Grab& grab : grabs()) {
            if (event->xkey.keycode != grab.keycode) continue;
            ours = ours || grab.down;
            grab.down = false;
        }
        return ours ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
    }
    if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
    for (Grab& grab : grabs()) {
        if (event->xkey.keycode == grab.keycode && (event->xkey.state & kRelevant) == grab.modifiers) {
            if (grab.down) return GDK_FILTER_REMOVE;
            grab.down = true;
            if (grab.on_press) grab.on_press();
            return GDK_FILTER_REMOVE;
        }
    }
    return GDK_FILTER_CONTINUE;
}

}  // namespace

util::Result<void, std::string> grab_global_shortcut(const shortcut::Accelerator& accelerator,
                                                     std::function<void()> on_press) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return util::err(std::string("no X11 display"));
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    KeySym keysym = XStringToKeysym(accelerator.keysym.c_str());
    KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(xdisplay, keysym);
    if (keycode == 0) return util::err("no key for " + accelerator.keysym + " on this keyboard");

    unsigned int modifiers = (accelerator.super ? Mod4Mask : 0) | (accelerator.shift ? ShiftMask : 0) |
                             (accelerator.control ? ControlMask : 0) | (accelerator.alt ? Mod1Mask : 0);
    Window root = DefaultRootWindow(xdisplay);

    gdk_x11_display_error_trap_push(display);
    for (unsigned int ignored : kIgnored) {
        XGrabKey(xdisplay, keycode, modifiers | ignored, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(xdisplay, False);
    int code = gdk_x11_display_error_trap_pop(display);
    if (code != 0) {
        gdk_x11_display_error_trap_push(display);
        for (unsigned int ignored : kIgnored) XUngrabKey(xdisplay, keycode, modifiers | ignored, root);
        gdk_x11_display_error_trap_pop_ignored(display);
        char text[256] = {};
        XGetErrorText(xdisplay, code, text, sizeof text);
        return util::err(std::string(text));
    }

    if (grabs().empty()) {
        Bool detectable = False;
        XkbSetDetectableAutoRepeat(xdisplay, True, &detectable);
        gdk_window_add_filter(gdk_get_default_root_window(), key_filter, nullptr);
    }
    grabs().push_back(Grab{keycode, modifiers, std::move(on_press)});
    return {};
}

}  // namespace shell
