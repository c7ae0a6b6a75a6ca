/*
 * Edits the configuration as one load, change and save under a single lock; the unconditional form
 * wraps the conditional one with a change that always accepts.
 */
#include "commands/config_update.hpp"

#include <mutex>

namespace commands {

error::Result<bool> update_config_if(const std::function<bool(config::Config&)>& change) {
    // Allocated once and not deleted, so it stays usable during static destruction at exit.
    static std::mutex* lock = new std::mutex();
    std::lock_guard guard(*lock);
    config::Config config = config::Config::load();
    if (!change(config)) return false;
    auto saved = config::Config::save_user(config);
    if (!saved) return util::err(saved.error());
    return true;
}

error::Result<void> update_config(const std::function<void(config::Config&)>& change) {
    auto saved = update_config_if([&change](config::Config& config) {
        change(config);
        return true;
    });
    if (!saved) return util::err(saved.error());
    return {};
}

}  // namespace commands
