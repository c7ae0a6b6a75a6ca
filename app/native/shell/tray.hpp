#pragma once
// The tray icon with its menu (an Ayatana application indicator; a plain status icon where the
// panel has no indicator host). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/result.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;
typedef struct _GDBusConnection GDBusConnection;

namespace shell {

struct TrayItem {
    std::string id;
    std::string text;
};

class Tray {
public:
    // Shows the icon with the items in order; `on_item` receives the chosen item's id, and
    // `on_click` runs when the panel activates the icon itself (a left click on it, which reaches
    // us as the item's Activate call on the session bus; a middle click runs nothing). Both run on the main
    // thread. The icon image is written to a private folder under the user's runtime folder,
    // where the indicator host reads it. The error names the step that failed.
    static util::Result<std::unique_ptr<Tray>, std::string> create(const std::string& indicator_id,
                                                                   const std::vector<TrayItem>& items,
                                                                   std::function<void(const std::string&)> on_item,
                                                                   std::function<void()> on_click);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // The click action as the session bus's thread sees it.
    struct Clicks;

private:
    Tray() = default;
    static void activated(GtkWidget* item, void* entry);

    struct Entry {
        Tray* tray;
        std::string id;
    };

    AppIndicator* indicator_ = nullptr;
    // The session bus connection the indicator exports the item on, and our filter on it.
    GDBusConnection* bus_ = nullptr;
    unsigned int filter_id_ = 0;
    std::shared_ptr<Clicks> clicks_;
    GtkWidget* menu_ = nullptr;
    std::function<void(const std::string&)> on_item_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace shell
