/*
 * Scripts the two chat paths with different texts, so a translated result shows which of them
 * answered, and builds session bodies as JSON text.
 */
#include "fakes/fake_account_server.hpp"

#include <nlohmann/json.hpp>

namespace fakes {

FakeAccountServer::FakeAccountServer() {
    on("/ov/seoul/v1/chat/completions", Reply::chat(R"({"src":"en","text":"seoul"})"));
    on("/ov/v1/chat/completions", Reply::chat(R"({"src":"en","text":"relay"})"));
}

std::string FakeAccountServer::session_body(std::string_view access_token, std::string_view refresh_token,
                                            std::string_view email, std::string_view plan) {
    nlohmann::json body = {{"access_token", access_token}, {"refresh_token", refresh_token}, {"expires_in", 3600}};
    // An empty email leaves out the whole user object, so a plan passed without an email is
    // dropped.
    if (!email.empty()) body["user"] = {{"id", "u-1"}, {"email", email}, {"plan", plan}};
    return body.dump();
}

}  // namespace fakes
