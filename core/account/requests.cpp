// The requests to the account server.
#include <chrono>

#include <nlohmann/json.hpp>

#include "account/account.hpp"
#include "account/request.hpp"
#include "http/client.hpp"
#include "http/status.hpp"
#include "util/json_guard.hpp"
#include "util/text.hpp"

namespace account {

namespace {

using error::TranslateError;
using nlohmann::json;

constexpr std::chrono::seconds kTimeout{30};

// Gives each request in this file the same time-out.
http::Request request_to(http::Method method, std::string_view path) { return account_request(method, path, kTimeout); }

// `body`'s keys leave in ascending byte order: nlohmann::json keeps its keys sorted.
void set_json_body(http::Request& request, const json& body) {
    request.headers.emplace_back("Content-Type", "application/json");
    // With the default handler dump() throws on bytes that are not valid UTF-8; `replace` writes
    // U+FFFD in their place, so text typed or pasted by a user cannot raise an exception here.
    request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
}

TranslateError unreachable(const http::TransportError& failure) { return TranslateError::Message(unreachable_text(failure)); }

// The shared end of sign-in, registration and renewal: a transport failure becomes a message here,
// and whatever the server did answer, refusals included, is left to parse().
error::Result<Session> session_request(http::Request request) {
    auto sent = http::send(request);
    if (!sent) return util::err(unreachable(sent.error()));
    return parse(sent->status, sent->body);
}

}  // namespace

error::Result<Session> login(std::string_view identifier, std::string_view password) {
    auto request = request_to(http::Method::Post, "/auth/login");
    // The identifier is trimmed but the password goes as given, since white space may be part of
    // it.
    set_json_body(request, json{{"identifier", util::trim(identifier)}, {"machine_id", machine_id()}, {"password", password}});
    return session_request(std::move(request));
}

error::Result<Session> register_account(std::string_view email, std::string_view password, std::string_view username) {
    auto request = request_to(http::Method::Post, "/auth/register");
    set_json_body(request, json{{"email", util::trim(email)},
                                {"machine_id", machine_id()},
                                {"password", password},
                                {"username", util::trim(username)}});
    return session_request(std::move(request));
}

error::Result<Session> refresh(std::string_view refresh_token) {
    auto request = request_to(http::Method::Post, "/auth/refresh");
    // Renewal carries the machine identity in a header, where sign-in and registration put it in
    // the body.
    request.headers.emplace_back("x-machine-id", machine_id());
    set_json_body(request, json{{"refresh_token", refresh_token}});
    return session_request(std::move(request));
}

error::Result<User> me(std::string_view access_token) {
    auto request = request_to(http::Method::Get, "/me");
    request.bearer = std::string(access_token);
    auto sent = http::send(request);
    if (!sent) return util::err(unreachable(sent.error()));
    int status = sent->status;
    // This covers each status outside 200 to 299, so a 500 gives the same wording as a 401 and
    // just the status in the text tells them apart.
    if (status < 200 || status > 299) {
        return util::err(TranslateError::Message("signed out (HTTP " + http::status_text(status) + ")"));
    }
    std::string why;
    auto parsed = util::parse_untrusted_json(sent->body, &why);
    if (!parsed) return util::err(TranslateError::Message(why));
    const auto& reply = *parsed;
    // The profile may sit under "user" or be the reply itself: {"user":{"id":"7"}} and {"id":"7"}
    // both give the id "7". The contains() test must come first, because operator[] on a const
    // object requires the key to exist.
    const auto& profile = reply.is_object() && reply.contains("user") ? reply["user"] : reply;
    // A missing field, or one that is not a string, reads as an empty string, so an incomplete
    // profile is still a success.
    auto text = [&profile](const char* key) {
        if (!profile.is_object()) return std::string();
        auto found = profile.find(key);
        return found != profile.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    return User{text("id"), text("email"), text("plan")};
}

// Fails only when no reply arrives; the status of a reply is not looked at.
error::Result<void> logout_all(std::string_view access_token) {
    auto request = request_to(http::Method::Post, "/auth/logout-all");
    request.bearer = std::string(access_token);
    auto sent = http::send(request);
    if (!sent) return util::err(unreachable(sent.error()));
    return {};
}

}  // namespace account
