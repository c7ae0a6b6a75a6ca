#pragma once
// How the page's web view is set up for memory: the web context and the view's settings. The
// application and the bare view of bench/ (which measures what WebKit itself costs) both build
// their view through these, so that the comparison is between like and like.

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace shell {

// A new web context on `data_manager` (a new reference for the caller).
WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data_manager);

// The settings of a view of one local page.
void apply_view_settings(WebKitWebView* view);

}  // namespace shell
