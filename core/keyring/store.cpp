/*
 * Keeps the one process-wide store pointer behind a mutex; both are allocated on first use and
 * never destroyed, so calls during static destruction still find them.
 */
#include "keyring/store.hpp"

#include <mutex>

namespace keyring {

namespace {

std::mutex& store_lock() {
    static auto* lock = new std::mutex();
    return *lock;
}

std::shared_ptr<Store>& store_slot() {
    static auto* slot = new std::shared_ptr<Store>();
    return *slot;
}

}  // namespace

void install(std::shared_ptr<Store> store) {
    std::lock_guard guard(store_lock());
    store_slot() = std::move(store);
}

std::shared_ptr<Store> installed() {
    std::lock_guard guard(store_lock());
    return store_slot();
}

}  // namespace keyring
