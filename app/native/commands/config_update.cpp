#include "commands/config_update.hpp"

#include <mutex>

namespace commands {

error::Result<void> update_config(const std::function<void(config::Config&)>& change) {
    static std::mutex* lock = new std::mutex();
    std::lock_guard guard(*lock);
    config::Config config = config::Config::load();
    change(config);
    return config::Config::save_user(config);
}

}  // namespace commands
