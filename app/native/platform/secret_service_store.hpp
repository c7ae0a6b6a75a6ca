#pragma once
// The keyring store on the desktop's Secret Service (libsecret): items of the schema
// "com.orvane.account" with the attributes "service" = "com.orvane.account" and "account" =
// the item's name, in the default collection. Calls block on D-Bus; any thread may make them.
//
// libsecret keeps its connection to the session bus for the life of the process, so a store
// made while no Secret Service answers keeps failing until the process ends.

#include <memory>

#include "keyring/store.hpp"

namespace platform {

std::shared_ptr<keyring::Store> secret_service_store();

// Installs the Secret Service store as the process's keyring (keyring::install).
void install_secret_service_store();

}  // namespace platform
