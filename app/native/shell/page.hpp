#pragma once
// The page: a WebKit view showing the embedded files under orvane://localhost/, with the page
// API (window.__ORVANE__) bridged to the command handler. Main thread only.
//
// The page may not leave its origin: navigations elsewhere are refused, new windows are never
// opened, and messages from documents of any other origin are ignored.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// Receives every command call of the page; replies exactly once, from any thread.
using CommandHandler = std::function<void(const std::string& name, const commands::Payload& args, commands::Reply reply)>;

struct PageOptions {
    // Names the folders of the page's stored data (local storage, caches).
    std::string identifier;
    // Path of the entry document, e.g. "/index.html".
    std::string entry;
    // Sent as the Content-Security-Policy header of every file.
    std::string content_security_policy;
    // The page's files: bytes of a path, none when there is no such file.
    std::function<std::optional<std::string>(std::string_view path)> find_file;
    std::function<std::string_view(std::string_view path)> content_type;
    CommandHandler commands;
    // The user's languages as tags ("fr-FR"), most wanted first. When not empty they become the
    // page's navigator.languages; otherwise WebKit derives them from the C library's locale, which
    // reports en-US whenever the user's locale is not generated on this machine.
    std::vector<std::string> preferred_languages;
};

class Page {
public:
    explicit Page(PageOptions options);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // The view, to be put into a window.
    GtkWidget* widget() const;

    // Loads the entry document.
    void load();

    // True while the view shows a document of the page's own origin.
    bool shows_page() const;

    // Calls the page's listeners of `name` with `payload`.
    void emit(const std::string& name, const nlohmann::json& payload);

    // Runs `body` as the body of an async function in the page. `done` gets the JSON text of
    // its result, or an error text.
    using CallDone = std::function<void(std::optional<std::string> json, std::string error)>;
    void call_function(const std::string& body, CallDone done);

    // Called each time a document of the page's origin has finished loading.
    void on_loaded(std::function<void()> hook);

    // Drops the view (the window owning it destroys it).
    void detach();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace shell
