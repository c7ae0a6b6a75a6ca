#pragma once
// What the account commands answer the page.

#include <string>

#include <nlohmann/json.hpp>

namespace account {

struct AccountState {
    bool signed_in = false;
    std::string email;
    std::string plan;
    bool online_enabled = false;
    friend bool operator==(const AccountState&, const AccountState&) = default;
};

// Keys in the order `signed_in`, `email`, `plan`, `online_enabled`.
void to_json(nlohmann::ordered_json& out, const AccountState& state);

// Not signed in, nothing known, the online route off.
AccountState signed_out_state();

// A browser sign-in the server started: its handle and the page the user's browser opens.
struct SignInFlow {
    std::string flow;
    std::string url;
    friend bool operator==(const SignInFlow&, const SignInFlow&) = default;
};

void to_json(nlohmann::ordered_json& out, const SignInFlow& flow);

}  // namespace account
