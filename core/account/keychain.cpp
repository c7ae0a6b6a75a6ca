/*
 * Looks the store up through keyring::installed() on each call, so no state is held between calls.
 * Reading folds a missing store and a failed read into "nothing", while writing and clearing hand
 * the reason back.
 */
#include "account/keychain.hpp"

#include "keyring/store.hpp"
#include "util/text.hpp"

namespace account {

namespace {

constexpr const char* kNoStore = "no keyring is available";

}  // namespace

std::optional<std::string> keychain_get(std::string_view item) {
    auto store = keyring::installed();
    if (!store) return std::nullopt;
    auto read = store->get(item);
    if (!read || !read.value()) return std::nullopt;
    // Trimming comes before the emptiness test, so an item of nothing but white space counts as
    // absent.
    std::string value(util::trim(*read.value()));
    if (value.empty()) return std::nullopt;
    return value;
}

util::Result<void, std::string> keychain_set(std::string_view item, std::string_view value) {
    auto store = keyring::installed();
    if (!store) return util::err(std::string(kNoStore));
    return store->set(item, value);
}

util::Result<void, std::string> keychain_clear() {
    auto store = keyring::installed();
    if (!store) return util::err(std::string(kNoStore));
    auto access = store->remove(kAccessTokenItem);
    auto refresh = store->remove(kRefreshTokenItem);
    if (!access) return access;
    return refresh;
}

}  // namespace account
