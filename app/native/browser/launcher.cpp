/*
 * Hands out one shared launcher: the replacement held in an atomic pointer if one is set,
 * otherwise a process-starting object that lives until exit.
 */
#include "browser/launcher.hpp"

#include <atomic>

#include "process/spawn.hpp"

namespace browser {

namespace {

class ProcessLauncher final : public Launcher {
public:
    util::Result<void, std::string> start(const std::vector<std::string>& argv) override {
        return process::start_detached(argv);
    }
};

std::atomic<Launcher*> g_installed{nullptr};

}  // namespace

Launcher& launcher() {
    static ProcessLauncher real;
    Launcher* installed = g_installed.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : real;
}

// Release pairs with the acquire in launcher(), so a thread that sees the pointer also sees the
// object fully built.
void set_launcher(Launcher* replacement) { g_installed.store(replacement, std::memory_order_release); }

}  // namespace browser
