/*
 * Builds the endpoint list from one reading of the base address, so both entries derive from the
 * same value within a call.
 */
#include "account/endpoints.hpp"

#include "account/base.hpp"
#include "account/keychain.hpp"

namespace account {

std::vector<config::Endpoint> endpoints() {
    std::string base = base_in_force();
    std::string reference(kAccessTokenReference);
    return {
        config::Endpoint{"Dovrel Seoul", seoul_address(base), reference, "Hy-MT2-7B-Q8_0"},
        config::Endpoint{"Dovrel relay", relay_address(base), reference, "qwen/qwen3.8-27b"},
    };
}

}  // namespace account
