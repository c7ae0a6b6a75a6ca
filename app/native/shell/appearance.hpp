#pragma once
// Follows the desktop's light or dark style. The XDG settings portal publishes it as
// "color-scheme" in the namespace "org.freedesktop.appearance" (1 dark, 2 light, 0 no
// preference); this puts it into GTK's "gtk-application-prefer-dark-theme", which WebKitGTK
// hands the page as (prefers-color-scheme: dark), change events included. Without a portal,
// or with no preference, the GTK theme decides as before.

#include <memory>

namespace shell {

class SystemAppearance {
public:
    // Reads the current preference and follows its changes. Main thread, after GTK is up;
    // without a session bus it does nothing.
    static std::unique_ptr<SystemAppearance> follow();
    ~SystemAppearance();
    SystemAppearance(const SystemAppearance&) = delete;
    SystemAppearance& operator=(const SystemAppearance&) = delete;

    struct State;

private:
    explicit SystemAppearance(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace shell
