#pragma once
// Changing config.toml from command bodies.

#include <functional>

#include "config/config.hpp"
#include "error/translate_error.hpp"

namespace commands {

// Loads the configuration, lets `change` edit it and saves it to the user's file, all under
// one process-wide lock, so that two commands changing different keys at once both keep their
// change. Fails with the save's error. Blocking work: call it on the blocking pool.
error::Result<void> update_config(const std::function<void(config::Config&)>& change);

// The same, but `change` may decline: when it returns false nothing is written. Answers
// whether the file was saved.
error::Result<bool> update_config_if(const std::function<bool(config::Config&)>& change);

}  // namespace commands
