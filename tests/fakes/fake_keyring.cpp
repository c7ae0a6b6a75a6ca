/*
 * Keeps keyring items in a map guarded by one mutex, which also covers the lock flag and the call
 * counter, so a test can inspect the store while other threads use it. Store operations count
 * themselves before they check the flag, so refused calls are counted too. The inspection methods
 * neither count nor heed the flag.
 */
#include "fakes/fake_keyring.hpp"

namespace fakes {

util::Result<std::optional<std::string>, std::string> FakeKeyring::get(std::string_view item) {
    std::lock_guard lock(mutex_);
    ++calls_;
    if (locked_) return util::err(std::string(kLockedReason));
    auto found = items_.find(std::string(item));
    // A missing item is a success holding nothing, distinct from the error of a locked store.
    if (found == items_.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
}

util::Result<void, std::string> FakeKeyring::set(std::string_view item, std::string_view value) {
    std::lock_guard lock(mutex_);
    ++calls_;
    if (locked_) return util::err(std::string(kLockedReason));
    items_[std::string(item)] = std::string(value);
    return {};
}

util::Result<void, std::string> FakeKeyring::remove(std::string_view item) {
    std::lock_guard lock(mutex_);
    ++calls_;
    if (locked_) return util::err(std::string(kLockedReason));
    items_.erase(std::string(item));
    return {};
}

void FakeKeyring::set_locked(bool locked) {
    std::lock_guard lock(mutex_);
    locked_ = locked;
}

std::map<std::string, std::string> FakeKeyring::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::optional<std::string> FakeKeyring::item(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(name);
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

std::size_t FakeKeyring::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// previous_ must be read before the body installs the fake, or the destructor would reinstall the
// fake itself.
InstalledFakeKeyring::InstalledFakeKeyring() : fake_(std::make_shared<FakeKeyring>()), previous_(keyring::installed()) {
    keyring::install(fake_);
}

InstalledFakeKeyring::~InstalledFakeKeyring() { keyring::install(previous_); }

}  // namespace fakes
