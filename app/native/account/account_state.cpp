/*
 * Turns the account state and a started sign-in into JSON objects, assigning keys one by one
 * because an ordered object keeps insertion order, which fixes their order in the output.
 */
#include "account/account_state.hpp"

namespace account {

void to_json(nlohmann::ordered_json& out, const AccountState& state) {
    out = nlohmann::ordered_json::object();
    out["signed_in"] = state.signed_in;
    out["email"] = state.email;
    out["plan"] = state.plan;
    out["online_enabled"] = state.online_enabled;
}

AccountState signed_out_state() { return AccountState{}; }

void to_json(nlohmann::ordered_json& out, const SignInFlow& flow) {
    out = nlohmann::ordered_json::object();
    out["flow"] = flow.flow;
    out["url"] = flow.url;
}

}  // namespace account
