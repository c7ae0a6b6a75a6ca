/*
 * Hosts the application's page in a WebKitGTK view: it serves the page's files through a custom
 * URI scheme, keeps navigation on the page and links its scripts with native commands. A script
 * message arrives in Impl::message, goes through Impl::invoke to the command handler, and its
 * answer returns by way of a PendingReply on the main thread. In the other direction, emit and
 * call_function run JavaScript in the view. These paths share one Impl, whose `view` turns null
 * once the widget is destroyed, and they stay closed unless shows_page() holds.
 */
#include "shell/page.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "context/page_address.hpp"
#include "shell/bridge_script.hpp"
#include "util/json_guard.hpp"
#include "shell/clipboard.hpp"
#include "shell/main_thread.hpp"
#include "shell/view_settings.hpp"
#include "util/text.hpp"

namespace shell {

namespace {
// The title of the page's alert and confirmation dialogs.
constexpr const char* kDialogTitle = "Orvane";
}  // namespace

// WebKit's callbacks get this object's address as their user data, so it must stay where it is
// until ~Page has disconnected them.
struct Page::Impl {
    PageOptions options;
    WebKitWebsiteDataManager* data_manager = nullptr;
    WebKitWebContext* web_context = nullptr;
    WebKitUserContentManager* content = nullptr;
    WebKitWebView* view = nullptr;
    std::function<void()> loaded_hook;

    // The gate for both directions of the bridge: false when the view is destroyed, has no address
    // yet, or has one that is_page_uri refuses.
    bool shows_page() const {
        if (view == nullptr) return false;
        const char* uri = webkit_web_view_get_uri(view);
        return uri != nullptr && context::is_page_uri(uri);
    }

    // --- the page's files ------------------------------------------------------------------

    static void serve(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // An address that yields no path and a path that find_file does not know end the same way:
        // `bytes` is empty and the reply is a 404.
        auto path = context::requested_path(webkit_uri_scheme_request_get_uri(request), self->options.entry);
        auto bytes = path ? self->options.find_file(*path) : std::nullopt;

        // A missing file still needs a body, so the stream is built over zero bytes and the code
        // below is the same for both outcomes.
        GBytes* body = bytes ? g_bytes_new(bytes->data(), bytes->size()) : g_bytes_new(nullptr, 0);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
        if (bytes) {
            webkit_uri_scheme_response_set_status(response, 200, nullptr);
            webkit_uri_scheme_response_set_content_type(response,
                                                        std::string(self->options.content_type(*path)).c_str());
        } else {
            // Only the file asked for is ever served; a missing one is a plain 404.
            webkit_uri_scheme_response_set_status(response, 404, "Not Found");
            webkit_uri_scheme_response_set_content_type(response, "text/plain");
        }
        // The policy goes out with each response, the 404 included, because the scheme has no
        // server that could add it.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    self->options.content_security_policy.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request, response);
        // These are this function's own references; the request keeps what it needs to finish
        // sending.
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(body);
    }

    // --- navigation ------------------------------------------------------------------------

    static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) {
        // Returning TRUE tells WebKit that the decision has been made here. Links, redirects and
        // script navigation go on only to page addresses, and requests for a new window are
        // refused. Other kinds, such as response decisions, return FALSE and get WebKit's default
        // handling.
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
                const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                if (uri != nullptr && context::is_page_uri(uri)) {
                    webkit_policy_decision_use(decision);
                } else {
                    webkit_policy_decision_ignore(decision);
                }
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                webkit_policy_decision_ignore(decision);
                return TRUE;
            default:
                return FALSE;
        }
    }

    // window.open arrives here; the page never gets a second window.
    static GtkWidget* create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // Runs after each finished load, so a reload calls the hook again; a hook must not assume
        // that it runs once.
        if (event == WEBKIT_LOAD_FINISHED && self->shows_page() && self->loaded_hook) self->loaded_hook();
    }

    // alert() and confirm() get a dialog titled with the application's name: WebKit's own is
    // titled "JavaScript - " and the page's address. The dialog is answered from its response,
    // so the loop keeps running while it is up; the page's script waits for the answer.
    static gboolean script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        // FALSE leaves prompt() and the question asked before leaving a page to WebKit's own
        // dialogs.
        if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
        // For a view that is in no window, GTK returns the topmost widget it finds, which may be
        // the view itself; the check keeps that from being cast to a window.
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
        // The page's text is passed as an argument to "%s", so a message such as "100% sure?" is
        // shown as it is and not read as a format.
        GtkWidget* box = gtk_message_dialog_new(
            parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
            type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
            webkit_script_dialog_get_message(dialog));
        gtk_window_set_title(GTK_WINDOW(box), kDialogTitle);
        gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        // Returning TRUE while holding a reference lets the answer come later: the script stays
        // paused until script_dialog_answered closes the dialog and drops this reference.
        webkit_script_dialog_ref(dialog);
        g_signal_connect(box, "response", G_CALLBACK(script_dialog_answered), dialog);
        gtk_widget_show(box);
        return TRUE;
    }

    static void script_dialog_answered(GtkDialog* box, gint response, gpointer data) {
        auto* dialog = static_cast<WebKitScriptDialog*>(data);
        if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
            // Only the OK button confirms. Cancel, Escape and closing the window arrive as other
            // responses, and confirm() then returns false.
            webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
        }
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
        gtk_widget_destroy(GTK_WIDGET(box));
    }

    // The window may destroy the view before the Page goes. With the pointer cleared, shows_page()
    // is false and load(), detach() and ~Page skip the view.
    static void view_destroyed(GtkWidget*, gpointer data) {
        static_cast<Impl*>(data)->view = nullptr;
    }

    // --- the bridge ------------------------------------------------------------------------

    // One message of the page waiting for its answer. The answer is given on the main thread,
    // whatever thread it comes from, and WebKit's objects are let go there too.
    struct PendingReply {
        // Both pointers are held references until the answer is given and are null afterwards; a
        // null `reply` is what marks the message as answered.
        WebKitScriptMessageReply* reply;
        JSCContext* js;

        PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
            : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
        // The last holder may be a pool thread (a command that dropped its reply unanswered).
        ~PendingReply() {
            if (reply == nullptr) return;
            // The raw pointers are captured by value because this object is gone when the task
            // runs. The page's promise is not resolved here; the references are merely given up.
            post_to_main([r = reply, c = js] {
                webkit_script_message_reply_unref(r);
                g_object_unref(c);
            });
        }
        PendingReply(const PendingReply&) = delete;
        PendingReply& operator=(const PendingReply&) = delete;

        // Main thread; a second answer is ignored.
        void value(const std::string& json_text) {
            if (reply == nullptr) return;
            // The JSON goes over as a JavaScript string, which the bridge script parses. An answer
            // of {"a":1} thus arrives as the text {"a":1}, and "null" stands for a command without
            // a result.
            JSCValue* text = jsc_value_new_string(js, json_text.c_str());
            webkit_script_message_reply_return_value(reply, text);
            g_object_unref(text);
            release();
        }
        void error(const std::string& message) {
            if (reply == nullptr) return;
            webkit_script_message_reply_return_error_message(reply, util::utf8_lenient(message).c_str());
            release();
        }

    private:
        // Drops the references at once, which is allowed because value() and error() run on the
        // main thread; the destructor then finds nothing left to post.
        void release() {
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
            reply = nullptr;
            js = nullptr;
        }
    };

    static gboolean message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // Only documents of our own origin may talk to the native side; anything else is left
        // unanswered here and WebKit settles it.
        if (!self->shows_page()) return FALSE;

        // Takes its own references to the reply and the context, since the answer may come long
        // after this handler has returned.
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        // A value too deep to serialise leaves an exception in the context and no text; every
        // message still gets its answer, and nesting beyond any real call is refused unread.
        char* text = jsc_value_to_json(value, 0);
        // Left in place, the exception would still be pending in the context when the error reply
        // is made.
        if (text == nullptr) jsc_context_clear_exception(jsc_value_get_context(value));
        nlohmann::json message;
        if (text != nullptr && util::json_nesting_within(text)) {
            message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
        }
        g_free(text);

        // One check covers several failures: without text, or with nesting too deep, `message` is
        // still null, and unparsable text gives a discarded value. None of these is an object. The
        // handler returns TRUE even so, because the message has been answered.
        if (!message.is_object() || !message.contains("op") || !message["op"].is_string()) {
            pending->error("invalid message");
            return TRUE;
        }
        const std::string op = message["op"].get<std::string>();

        // A known op with a missing or wrongly typed field matches neither branch and ends in the
        // same "invalid message" as an unknown op.
        if (op == "invoke" && message.contains("name") && message["name"].is_string()) {
            self->invoke(message["name"].get<std::string>(), message, pending);
        } else if (op == "clipboard-write" && message.contains("text") && message["text"].is_string()) {
            write_clipboard_text(message["text"].get<std::string>());
            pending->value("null");
        } else {
            pending->error("invalid message");
        }
        return TRUE;
    }

    // Strict: GLib's decoder skips what is not base64, and a damaged payload must not pass as
    // other bytes.
    static std::optional<std::string> decode_base64(const std::string& text) {
        // Base64 comes in groups of four characters with up to two "=" at the end. "QQ==" has
        // padding 2, so only "QQ" is checked, and it decodes to the single byte "A". "Q===" also
        // counts as padding 2, but then the third character, "=", is checked and refused. Empty
        // text passes and gives zero bytes.
        if (text.size() % 4 != 0) return std::nullopt;
        const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
        for (std::size_t i = 0; i < text.size() - padding; ++i) {
            const char c = text[i];
            if (!g_ascii_isalnum(c) && c != '+' && c != '/') return std::nullopt;
        }
        gsize size = 0;
        guchar* data = g_base64_decode(text.c_str(), &size);
        // Built with the explicit size, because the decoded bytes may contain zeros.
        std::string bytes(reinterpret_cast<const char*>(data), size);
        g_free(data);
        return bytes;
    }

    // Turns the message into one of two payload kinds: raw bytes from "base64", or a JSON value
    // from "args". If a message has both, "base64" wins. A damaged payload is answered with an
    // error here and the command is not started.
    void invoke(const std::string& name, const nlohmann::json& message, std::shared_ptr<PendingReply> pending) {
        commands::Payload payload;
        if (message.contains("base64") && message["base64"].is_string()) {
            auto bytes = decode_base64(message["base64"].get_ref<const std::string&>());
            if (!bytes) {
                pending->error("invalid message");
                return;
            }
            payload = commands::BytesPayload{std::move(*bytes)};
        } else if (message.contains("args") && message["args"].is_string()) {
            // The arguments are JSON text inside a JSON string, so they are parsed a second time,
            // and their nesting is checked separately, before the parser recurses into them. Too
            // deep is turned into the same discarded value that a syntax error gives.
            const auto& args_text = message["args"].get_ref<const std::string&>();
            nlohmann::json args = util::json_nesting_within(args_text)
                                      ? nlohmann::json::parse(args_text, nullptr, false)
                                      : nlohmann::json(nlohmann::json::value_t::discarded);
            if (args.is_discarded()) {
                pending->error("invalid message");
                return;
            }
            payload = std::move(args);
        } else {
            pending->error("invalid message");
            return;
        }

        // The callback's copy of `pending` keeps the reply alive while the command works. Posting
        // makes it free to answer from another thread, and an answer given before this call
        // returns still reaches the page later, from the loop. A command that drops the callback
        // unanswered releases the reply through ~PendingReply.
        options.commands(name, payload, [pending](commands::Answer answer) {
            post_to_main([pending, answer = std::move(answer)] {
                if (answer.ok()) {
                    // With `replace`, invalid UTF-8 in a result becomes U+FFFD; the default
                    // handler would throw, and the page would wait for an answer that had been
                    // lost.
                    pending->value(answer.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                } else {
                    pending->error(answer.error());
                }
            });
        });
    }
};

namespace {

// Joins the two parts with the platform's separator and frees GLib's string after copying it.
std::string folder(const char* base, const std::string& identifier) {
    char* path = g_build_filename(base, identifier.c_str(), nullptr);
    std::string out(path);
    g_free(path);
    return out;
}

}  // namespace

// Builds in dependency order: the data manager, the context that uses it, the content manager with
// the bridge, and last the view, which takes the context and the content manager. The page is not
// loaded until load() is called.
Page::Page(PageOptions options) : impl_(new Impl{std::move(options), nullptr, nullptr, nullptr, nullptr, {}}) {
    Impl& p = *impl_;

    // Fixed folders, so that local storage survives restarts.
    std::string data = folder(g_get_user_data_dir(), p.options.identifier);
    std::string cache = folder(g_get_user_cache_dir(), p.options.identifier);
    p.data_manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                     cache.c_str(), nullptr);

    p.web_context = new_web_context(p.data_manager);
    std::string scheme(context::page_scheme);
    // The scheme has to be known to the context before a load asks for it. No destroy notifier is
    // passed, since ~Page deletes the Impl itself.
    webkit_web_context_register_uri_scheme(p.web_context, scheme.c_str(), Impl::serve, impl_, nullptr);
    if (!p.options.preferred_languages.empty()) {
        std::vector<const gchar*> languages;
        for (const auto& tag : p.options.preferred_languages) languages.push_back(tag.c_str());
        // WebKit reads the list up to a null entry. The pointers borrow from the strings in
        // `options`, which outlive this call.
        languages.push_back(nullptr);
        webkit_web_context_set_preferred_languages(p.web_context, languages.data());
    }

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(p.web_context);
    // A custom scheme has no standing of its own: this has WebKit treat it as secure, as it does
    // https, and the next call lets it take part in cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    p.content = webkit_user_content_manager_new();
    std::string channel(bridge_channel);
    // The part after "::" limits the signal to this one channel. The handler is connected before
    // the channel is registered, so no message can arrive while nobody listens.
    std::string signal = "script-message-with-reply-received::" + channel;
    g_signal_connect(p.content, signal.c_str(), G_CALLBACK(Impl::message), impl_);
    webkit_user_content_manager_register_script_message_handler_with_reply(p.content, channel.c_str(), nullptr);
    std::string source(bridge_script);
    // Limits the script to addresses under the page's origin. Together with the top-frame setting,
    // this keeps the bridge object out of embedded frames and foreign documents.
    std::string pattern = std::string(context::page_origin) + "/*";
    const char* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(p.content, script);
    webkit_user_script_unref(script);

    // Both are construct-only properties, so they must be given while the view is created and
    // cannot be set later.
    p.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", p.web_context, "user-content-manager",
                                          p.content, nullptr));
    g_signal_connect(p.view, "decide-policy", G_CALLBACK(Impl::decide_policy), impl_);
    g_signal_connect(p.view, "create", G_CALLBACK(Impl::create), impl_);
    g_signal_connect(p.view, "load-changed", G_CALLBACK(Impl::load_changed), impl_);
    g_signal_connect(p.view, "script-dialog", G_CALLBACK(Impl::script_dialog), impl_);
    g_signal_connect(p.view, "destroy", G_CALLBACK(Impl::view_destroyed), impl_);

    apply_view_settings(p.view);
}

Page::~Page() {
    Impl& p = *impl_;
    // Every handler on the view has `impl_` as its data, so a signal after the delete below would
    // reach freed memory.
    if (p.view != nullptr) {
        g_signal_handlers_disconnect_by_data(p.view, impl_);
        // The view is owned by its window; only our hooks are taken back.
        p.view = nullptr;
    }
    // The view holds its own reference to the content manager, which can therefore outlive this
    // Page; its message handler must go first.
    g_signal_handlers_disconnect_by_data(p.content, impl_);
    g_object_unref(p.content);
    g_object_unref(p.web_context);
    g_object_unref(p.data_manager);
    delete impl_;
}

// Null once the view has been destroyed, so callers have to check.
GtkWidget* Page::widget() const {
    return GTK_WIDGET(impl_->view);
}

// Does nothing after the view is gone.
void Page::load() {
    if (impl_->view) webkit_web_view_load_uri(impl_->view, context::page_uri(impl_->options.entry).c_str());
}

bool Page::shows_page() const {
    return impl_->shows_page();
}

// Delivers an event to the page's listeners and does not wait for them. An event sent while the
// page is not shown is dropped, not queued for later.
void Page::emit(const std::string& name, const nlohmann::json& payload) {
    if (!impl_->shows_page()) return;
    // Name and payload travel as arguments of the script and are not pasted into its source, so
    // quotes or line breaks in them cannot change the code that runs.
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(util::utf8_lenient(name).c_str()));
    std::string json = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(json.c_str()));
    // No completion callback is given, so a failure of the script goes unreported.
    webkit_web_view_call_async_javascript_function(
        impl_->view, "window.__ORVANE__._emit(name, JSON.parse(payload));", -1, g_variant_builder_end(&arguments),
        nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Completes one call_function: takes over the CallDone allocated there, calls it once and frees it
// on return.
void function_done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Page::CallDone> done(static_cast<Page::CallDone*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // No value means that the call failed, for example because the script threw or its promise was
    // rejected. The error's text is copied before the error is freed.
    if (value == nullptr) {
        std::string text = error ? error->message : "no result";
        if (error) g_error_free(error);
        (*done)(std::nullopt, text);
        return;
    }
    // undefined has no JSON form, so a function that returns nothing reports "null", and so does a
    // value that cannot be serialised. A caller can thus tell success, which has text, from
    // failure, which has none.
    char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
    (*done)(std::string(json ? json : "null"), "");
    g_free(json);
    g_object_unref(value);
}

}  // namespace

// Runs `body` as the body of an async function, so it may use `return` and `await`. `done` is
// called before this returns when the page is not shown, and otherwise later from the main loop;
// callers must cope with both.
void Page::call_function(const std::string& body, CallDone done) {
    if (!impl_->shows_page()) {
        done(std::nullopt, "the page is not shown");
        return;
    }
    webkit_web_view_call_async_javascript_function(impl_->view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                   nullptr, function_done, new CallDone(std::move(done)));
}

// There is one slot: a later hook replaces the earlier one, and an empty function turns it off.
void Page::on_loaded(std::function<void()> hook) {
    impl_->loaded_hook = std::move(hook);
}

// Destroying the widget emits "destroy", which runs view_destroyed and clears `view`, so a second
// call does nothing.
void Page::detach() {
    if (impl_->view != nullptr) gtk_widget_destroy(GTK_WIDGET(impl_->view));
}

}  // namespace shell
