/*
 * Adapts libsecret's blocking password calls to the keyring::Store interface. Lookup, store and
 * clear pass the same schema and the same service and account attributes, so an item written by
 * set is the one get and remove address. Failures arrive as a GError, which reason turns into text
 * and frees. The store object has no fields of its own.
 */
#include "platform/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <string>

namespace platform {

namespace {

constexpr const char* kService = "com.orvane.account";

// The attribute with a null name ends the list. The schema is static, so the returned pointer
// stays valid for the life of the process.
const SecretSchema* schema() {
    static const SecretSchema account_schema = {
        "com.orvane.account",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &account_schema;
}

// The library's reason, and frees the error.
std::string reason(GError* error, const char* fallback) {
    // Takes ownership of the error, so callers must not use or free it afterwards. The message is
    // copied before the free because it belongs to the error.
    if (error == nullptr) return fallback;
    std::string text = error->message != nullptr ? error->message : fallback;
    g_error_free(error);
    return text;
}

class SecretServiceStore : public keyring::Store {
public:
    util::Result<std::optional<std::string>, std::string> get(std::string_view item) override {
        // libsecret takes C strings, and a string_view need not end in a null character, hence the
        // copy. The attributes are variadic name and value pairs, closed by a nullptr.
        std::string name(item);
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", kService, "account",
                                                    name.c_str(), nullptr);
        if (error != nullptr) {
            if (secret != nullptr) secret_password_free(secret);
            return util::err(reason(error, "the keyring could not be read"));
        }
        // No secret and no error means the item does not exist: a successful result holding an
        // empty optional, distinct from a failed read.
        if (secret == nullptr) return std::optional<std::string>();
        std::optional<std::string> value(secret);
        // The library allocated this buffer, so it goes back through the library's own free
        // function, once value has its copy.
        secret_password_free(secret);
        return value;
    }

    util::Result<void, std::string> set(std::string_view item, std::string_view value) override {
        std::string name(item);
        std::string secret(value);
        std::string label = std::string(kService) + " " + name;
        GError* error = nullptr;
        gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                     nullptr, &error, "service", kService, "account", name.c_str(),
                                                     nullptr);
        // The copy held the secret; it should not linger in freed memory.
        std::fill(secret.begin(), secret.end(), '\0');
        // A refusal without a GError also counts as failure; reason then supplies the fallback
        // text.
        if (!stored || error != nullptr) return util::err(reason(error, "the keyring refused the item"));
        return {};
    }

    util::Result<void, std::string> remove(std::string_view item) override {
        std::string name(item);
        GError* error = nullptr;
        // False with no error means there was nothing to remove.
        secret_password_clear_sync(schema(), nullptr, &error, "service", kService, "account", name.c_str(), nullptr);
        if (error != nullptr) return util::err(reason(error, "the keyring item could not be removed"));
        return {};
    }
};

}  // namespace

std::shared_ptr<keyring::Store> secret_service_store() { return std::make_shared<SecretServiceStore>(); }

void install_secret_service_store() { keyring::install(secret_service_store()); }

}  // namespace platform
