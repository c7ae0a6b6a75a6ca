#pragma once
// One running application per session: a second launch hands over to the first (which gets a
// "reopen") and ends. Built on GApplication's registration on the session bus. Main thread only.

#include <functional>
#include <memory>
#include <string>

typedef struct _GApplication GApplication;

namespace shell {

class SingleInstance {
public:
    enum class Role {
        // This process is the running application.
        Primary,
        // Another process is: it has been asked to reopen, and this one should end.
        Secondary,
        // No session bus: this process runs without a second launch reaching it.
        Alone,
    };

    // Registers `app_id` (a D-Bus name such as "com.orvane.app"). For Alone, `error` receives why.
    static std::unique_ptr<SingleInstance> claim(const std::string& app_id, std::string& error);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return role_; }

    // Runs on the main thread each time a later launch asks this process to reopen.
    void on_reopen(std::function<void()> hook);

private:
    SingleInstance() = default;
    static void activated(GApplication*, void* self);

    GApplication* app_ = nullptr;
    Role role_ = Role::Alone;
    std::function<void()> reopen_;
};

}  // namespace shell
