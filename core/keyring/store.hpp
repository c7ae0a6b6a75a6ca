#pragma once
// The desktop's secret store (the Secret Service keyring on Linux), seen from the core.
//
// The core never talks to the store itself: the application and `ov` each install one
// implementation at start-up (the libsecret store), tests install a fake. Until one is
// installed there is no store, and every call fails (reads count that as absent).
// Secret values pass only through these calls: never into a log, an error text or a
// command line.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace keyring {

class Store {
public:
    virtual ~Store() = default;
    // The item's value, or nothing when no item of that name exists. Fails (with the store's
    // reason, never the value) when the store cannot be asked: locked, no service, refused.
    virtual util::Result<std::optional<std::string>, std::string> get(std::string_view item) = 0;
    // Afterwards exactly one item of that name holds `value`. Fails with the store's reason.
    virtual util::Result<void, std::string> set(std::string_view item, std::string_view value) = 0;
    // Afterwards no item of that name exists; a missing item is no failure.
    virtual util::Result<void, std::string> remove(std::string_view item) = 0;
};

// Makes `store` the process's store (replacing any earlier one). Any thread.
void install(std::shared_ptr<Store> store);

// The installed store, or nothing. Any thread; the store must be safe to call from any thread.
std::shared_ptr<Store> installed();

}  // namespace keyring
