#include "shell/view_settings.hpp"

#include <webkit2/webkit2.h>

namespace shell {

WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data_manager) {
    // WebKit's own limit is the machine's memory up to 3 GB, and it starts freeing caches at a
    // third of it: a gigabyte, for a page that idles at about 35 MB of its own. With this limit
    // the web process frees caches from about 100 MB (strictly from 150 MB) and is never killed
    // (the kill threshold stays 0): a killed page would leave the window blank.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, 300);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                                    "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    // One local page: no memory cache of other pages is ever used again.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

void apply_view_settings(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // A translator's window needs no GPU compositing; without it the web process keeps about a
    // hundred megabytes less, with no visible change.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace shell
