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

bool is_account_endpoint(const config::Endpoint& endpoint) {
    return is_account_address(endpoint.base_url, base_in_force());
}

std::vector<config::Endpoint> with_account_endpoints(const std::vector<config::Endpoint>& list) {
    auto result = endpoints();
    for (const auto& endpoint : without_account_endpoints(list)) result.push_back(endpoint);
    return result;
}

std::vector<config::Endpoint> without_account_endpoints(const std::vector<config::Endpoint>& list) {
    std::vector<config::Endpoint> own;
    for (const auto& endpoint : list) {
        if (!is_account_endpoint(endpoint)) own.push_back(endpoint);
    }
    return own;
}

}  // namespace account
