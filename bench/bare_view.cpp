// A bare WebKitGTK view of the page: one window of the application's size holding one web view,
// built from the application's own web view settings, showing the page's files from the source
// folder. bench/startup measures it beside the application to tell what WebKit costs by itself
// from what ours adds (the bridge, the commands, the helpers).
//
//   bench_bare_view PAGE RESULT
//
// When the page has loaded, RESULT gets one line: the wall-clock milliseconds at which the
// page's load event started, as the application reports it. Ends on SIGTERM or SIGINT.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "shell/view_settings.hpp"

namespace {

// The application's window size.
constexpr int kWidth = 900;
constexpr int kHeight = 500;

const char* g_result_path = nullptr;

void load_event_read(GObject* view, GAsyncResult* result, gpointer) {
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (value == nullptr) return;
    if (FILE* out = std::fopen(g_result_path, "w")) {
        std::fprintf(out, "%.0f\n", jsc_value_to_double(value));
        std::fclose(out);
    }
    g_object_unref(value);
}

// WebKit may report the load finished while the page's modules are still being fetched, before
// the page's load event: the time is read once that event has come.
void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    const char* body =
        "if (document.readyState !== 'complete') {\n"
        "  await new Promise((resolve) => window.addEventListener('load', resolve, { once: true }));\n"
        "}\n"
        "return performance.timing.loadEventStart;";
    webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr, load_event_read,
                                                   nullptr);
}

gboolean quit(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_bare_view PAGE RESULT\n", stderr);
        return 2;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("bench_bare_view: cannot open the display\n", stderr);
        return 1;
    }
    g_result_path = argv[2];
    char* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    if (uri == nullptr) {
        std::fputs("bench_bare_view: the page needs an absolute path\n", stderr);
        return 2;
    }

    char* data = g_build_filename(g_get_user_data_dir(), "bare-view", nullptr);
    char* cache = g_build_filename(g_get_user_cache_dir(), "bare-view", nullptr);
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
    WebKitWebContext* context = shell::new_web_context(manager);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    shell::apply_view_settings(view);
    // The page is one set of ES modules; from file:// WebKit loads them only with this allowed,
    // and the bare view must run the same scripts as the application for the comparison to hold.
    webkit_settings_set_allow_file_access_from_file_urls(webkit_web_view_get_settings(view), TRUE);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);

    g_unix_signal_add(SIGTERM, quit, nullptr);
    g_unix_signal_add(SIGINT, quit, nullptr);
    webkit_web_view_load_uri(view, uri);
    gtk_main();

    g_object_unref(context);
    g_object_unref(manager);
    g_free(cache);
    g_free(data);
    g_free(uri);
    return 0;
}
