/*
 * Registers the id with GApplication and turns the outcome into a role: the owner becomes Primary
 * and a later launch activates it as Secondary. Failures leave the role at Alone and fill `error`.
 */
#include "shell/single_instance.hpp"

#include <gio/gio.h>

namespace shell {

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& app_id, std::string& error) {
    std::unique_ptr<SingleInstance> self(new SingleInstance());
    if (!g_application_id_is_valid(app_id.c_str())) {
        error = "not an application id: " + app_id;
        return self;
    }
    self->app_ = g_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    // The handler gets a raw pointer, which stays valid when the unique_ptr is moved to the
    // caller, as the object itself doesn't move.
    g_signal_connect(self->app_, "activate", G_CALLBACK(&SingleInstance::activated), self.get());
    GError* failure = nullptr;
    if (!g_application_register(self->app_, nullptr, &failure)) {
        error = failure != nullptr ? failure->message : "registration failed";
        g_clear_error(&failure);
        return self;
    }
    if (!g_application_get_is_remote(self->app_)) {
        self->role_ = Role::Primary;
        return self;
    }
    self->role_ = Role::Secondary;
    g_application_activate(self->app_);
    // The activation is only queued on the bus; without this blocking flush a process that ends
    // right away could lose it.
    if (GDBusConnection* bus = g_application_get_dbus_connection(self->app_)) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return self;
}

SingleInstance::~SingleInstance() {
    if (app_ != nullptr) g_object_unref(app_);
}

void SingleInstance::on_reopen(std::function<void()> hook) { reopen_ = std::move(hook); }

void SingleInstance::activated(GApplication*, void* self) {
    auto* instance = static_cast<SingleInstance*>(self);
    if (instance->reopen_) instance->reopen_();
}

}  // namespace shell
