#pragma once
// An in-memory keyring store for tests, which can also act locked: then every read and write
// fails the way a locked Secret Service collection makes them fail.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "keyring/store.hpp"

namespace fakes {

class FakeKeyring : public keyring::Store {
public:
    util::Result<std::optional<std::string>, std::string> get(std::string_view item) override;
    util::Result<void, std::string> set(std::string_view item, std::string_view value) override;
    util::Result<void, std::string> remove(std::string_view item) override;

    void set_locked(bool locked);
    // The stored items, by name.
    std::map<std::string, std::string> items() const;
    // The item's raw value (untrimmed), or nothing.
    std::optional<std::string> item(const std::string& name) const;
    // Number of calls made to the store (get, set and remove).
    std::size_t calls() const;

    // The reason a locked store gives.
    static constexpr const char* kLockedReason = "Cannot create an item in a locked collection";

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> items_;
    bool locked_ = false;
    std::size_t calls_ = 0;
};

// A fake keyring installed as the process's store for one scope; the previous store returns after.
class InstalledFakeKeyring {
public:
    InstalledFakeKeyring();
    ~InstalledFakeKeyring();
    InstalledFakeKeyring(const InstalledFakeKeyring&) = delete;
    InstalledFakeKeyring& operator=(const InstalledFakeKeyring&) = delete;
    FakeKeyring& operator*() { return *fake_; }
    FakeKeyring* operator->() { return fake_.get(); }

private:
    std::shared_ptr<FakeKeyring> fake_;
    std::shared_ptr<keyring::Store> previous_;
};

}  // namespace fakes
