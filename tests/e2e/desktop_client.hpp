#pragma once
// What a desktop does to the running application from outside: the window manager's close
// request, a click on the tray icon or in its menu (through the indicator's exported item and
// menu on the session bus), and another client's key grab.

#include <array>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace e2e {

// The class part of WM_CLASS of the top-level window with this title; nothing when there is none.
std::optional<std::string> window_class(const std::string& title);

// How many top-level windows with this title are shown (mapped) now.
int shown_windows_titled(const std::string& title);

// The title of the window that the top-level window with this title is transient for (its
// WM_TRANSIENT_FOR); nothing when there is no such window or it is transient for none.
std::optional<std::string> transient_for(const std::string& title);

// Sends WM_DELETE_WINDOW to the top-level window with this title; false when there is none.
bool request_close(const std::string& title);

// Resizes the top-level window with this title, as a desktop without a window manager lets any
// client do; false when there is none.
bool resize_window(const std::string& title, int width, int height);

// The smallest size the top-level window with this title asks the window manager to keep
// (its WM_NORMAL_HINTS); none when it has no window or states none.
std::optional<std::pair<int, int>> min_size_hint(const std::string& title);

// The colour of one pixel of the screen as {red, green, blue}; none without a display.
std::optional<std::array<int, 3>> screen_pixel(int x, int y);

// Clicks the tray menu item with this label; false until the menu is on the bus with such an item.
bool click_tray_item(const std::string& bus_name, const std::string& indicator_id, const std::string& label);

// The tray menu's item labels in order; empty until the menu is on the bus.
std::vector<std::string> tray_item_labels(const std::string& bus_name, const std::string& indicator_id);

// Calls `method` ("Activate", "SecondaryActivate") on the tray's status notifier item, as a
// panel does when the icon is clicked; nothing when the call was answered, else the error.
std::optional<std::string> click_tray_icon(const std::string& bus_name, const std::string& indicator_id,
                                           const std::string& method);

// Whether a client owns this name on the session bus.
bool bus_name_owned(const std::string& bus_name);

// Holds a grab of Super+Shift+6 on the root window for as long as it lives.
class KeyGrab {
public:
    KeyGrab();
    ~KeyGrab();
    KeyGrab(const KeyGrab&) = delete;
    KeyGrab& operator=(const KeyGrab&) = delete;
    // Whether the grab was obtained (false: another client holds the combination).
    bool held() const { return held_; }

private:
    void* display_ = nullptr;
    bool held_ = false;
};

}  // namespace e2e
