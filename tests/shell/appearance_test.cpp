// The page's (prefers-color-scheme: dark) follows the desktop's style as the settings portal
// publishes it: a fake portal on the test session bus says dark, then light.

#include <cstdlib>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "context/context.hpp"
#include "shell/app.hpp"
#include "small_page.hpp"
#include "support/scoped_env.hpp"

namespace shell {
namespace {

// A fake settings portal takes its name on the session bus, and a page in a real web view reports
// when its media query reaches the wanted state. FakePortal holds the current scheme: on_call
// answers reads with it, and change() replaces it and signals the new value. The portal has to own
// its name before the application starts, and the test switches the scheme only after the page has
// confirmed the first one. The page's answers gather in a list that is compared once the main loop
// has ended.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
  </interface>
</node>)XML";

// The settings portal on a connection of its own, answering "color-scheme" with `scheme`.
class FakePortal {
public:
    // Each failure returns early with named_ still false, so callers learn of it through ready()
    // alone.
    explicit FakePortal(guint32 scheme) : scheme_(scheme) {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (address == nullptr) return;
        // A connection of its own, not the process-wide shared one, makes the portal a separate
        // peer on the bus from the application under test.
        bus_ = g_dbus_connection_new_for_address_sync(
            address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        if (bus_ == nullptr) return;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakePortal::on_call, nullptr, nullptr, {}};
        // The object is registered before the name is requested, so a client that finds the name
        // also finds the object. GDBus keeps the plain `this` pointer, so the portal must stay at
        // its address until its connection closes.
        g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* owned = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (owned != nullptr) {
            guint32 result = 0;
            g_variant_get(owned, "(u)", &result);
            named_ = result == 1;  // primary owner
            g_variant_unref(owned);
        }
    }
    ~FakePortal() {
        if (bus_ != nullptr) {
            // Closing the connection makes the bus release the name.
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
    }
    bool ready() const { return named_; }

    // Needs a portal that is ready(). The stored value changes before the signal goes out, so a
    // client that reacts by calling ReadOne already gets the new scheme.
    void change(guint32 scheme) {
        scheme_ = scheme;
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                      "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                    g_variant_new_uint32(scheme)),
                                      nullptr);
        // Emitting only queues the message; the flush sends it before the caller goes on.
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self) {
        const gchar* name_space = nullptr;
        const gchar* key = nullptr;
        // The & in the format borrows both strings from `parameters`, so they are not freed here.
        g_variant_get(parameters, "(&s&s)", &name_space, &key);
        if (g_strcmp0(name_space, "org.freedesktop.appearance") != 0 || g_strcmp0(key, "color-scheme") != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such key");
            return;
        }
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(v)", g_variant_new_uint32(static_cast<FakePortal*>(self)->scheme_)));
    }

    GDBusConnection* bus_ = nullptr;
    guint32 scheme_;
    bool named_ = false;
};

// Waits in the page until the media query reports `dark`, for at most ten seconds.
std::string wait_for(bool dark) {
    // Builds a script body, so wait_for(true) begins with "const want = true;". The current state
    // is checked before listening, because a query that already matches fires no change event.
    // After ten seconds the promise resolves to false instead of leaving the test hanging.
    return std::string(R"JS(
        const want = )JS") + (dark ? "true" : "false") + R"JS(;
        const query = matchMedia('(prefers-color-scheme: dark)');
        return await new Promise((resolve) => {
            if (query.matches === want) { resolve(true); return; }
            query.addEventListener('change', () => { if (query.matches === want) resolve(true); });
            setTimeout(() => resolve(query.matches === want), 10000);
        });
    )JS";
}

TEST(SystemAppearance, ThePageFollowsThePortalsColourScheme) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs a display (run through tools/in-test-session)";
    support::TempHome home;
    // Declared before the application, so it is also destroyed after it.
    FakePortal portal(1);
    ASSERT_TRUE(portal.ready()) << "the fake portal could not take its name on the test bus";

    auto created = App::create(small_page_options(
        "appearance", [](const std::string&, const commands::Payload&, commands::Reply reply) { reply(nlohmann::ordered_json()); }));
    ASSERT_TRUE(created.ok()) << created.error();
    App& app = *created.value();
    app.main_window().show();

    std::vector<std::string> seen;
    app.page().on_loaded([&] {
        app.page().call_function(wait_for(true), [&](std::optional<std::string> dark, std::string error) {
            // An error text takes the place of the result, so it shows up in the final comparison.
            seen.push_back(dark ? *dark : error);
            portal.change(2);
            app.page().call_function(wait_for(false), [&](std::optional<std::string> light, std::string error2) {
                seen.push_back(light ? *light : error2);
                app.quit();
            });
        });
    });
    app.run();
    // Each "true" means the wanted state was reached; the second one stands for a query that no
    // longer matches dark.
    EXPECT_EQ(seen, (std::vector<std::string>{"true", "true"}));
}

}  // namespace
}  // namespace shell
