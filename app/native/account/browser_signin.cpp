/*
 * Talks to the account server over blocking HTTP and turns its JSON replies into typed results. A
 * sign-in begins with start_signin, whose flow handle is what poll_signin needs to ask for the
 * outcome. Both report failure as text, while signin_providers answers an unreachable server or an
 * unparsable reply with a fixed list.
 */
#include "account/browser_signin.hpp"

#include <chrono>

#include "account/request.hpp"
#include "util/percent_encode.hpp"
#include "http/client.hpp"

namespace account {

namespace {

using nlohmann::ordered_json;

// Turns the parser's exception into an error result, so malformed JSON does not escape as a throw.
util::Result<ordered_json, std::string> json_body(const std::string& body) {
    try {
        return ordered_json::parse(body);
    } catch (const ordered_json::exception& e) {
        return util::err(std::string(e.what()));
    }
}

// Missing keys, non-string values and non-object replies all read as empty, so callers need only
// one check.
std::string string_at(const ordered_json& value, const char* key) {
    if (!value.is_object()) return {};
    auto found = value.find(key);
    return found != value.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

util::Result<SignInFlow, std::string> start_signin() {
    auto request = account_request(http::Method::Post, "/ov/signin/start", std::chrono::seconds(20));
    ordered_json body = ordered_json::object();
    body["machine_id"] = machine_id();
    body["redirect"] = kSignInRedirect;
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body.dump();
    auto sent = http::send(request);
    if (!sent) return util::err(unreachable_text(sent.error()));
    auto reply = json_body(sent->body);
    if (!reply) return util::err(reply.error());
    SignInFlow flow{string_at(*reply, "flow"), string_at(*reply, "url")};
    // An error reply in JSON lands here too when it lacks either string, since the HTTP status is
    // not consulted.
    if (flow.flow.empty() || flow.url.empty()) return util::err(std::string("the account server did not start a sign-in"));
    return flow;
}

util::Result<std::optional<Session>, std::string> poll_signin(std::string_view flow) {
    auto request = account_request(http::Method::Get, "/ov/signin/result?flow=" + util::percent_encode(flow),
                              std::chrono::seconds(20));
    auto sent = http::send(request);
    if (!sent) return util::err(unreachable_text(sent.error()));
    // Checked before parsing, so an expired flow gives this text whatever the body holds.
    if (sent->status == 404) return util::err(std::string("this sign-in expired, start again"));
    auto reply = json_body(sent->body);
    if (!reply) return util::err(reply.error());
    // The lookup runs on objects only; a reply without the key, or with a value other than "ok",
    // counts as not finished yet and gives an empty optional.
    auto status = reply->is_object() ? reply->find("status") : reply->end();
    if (!reply->is_object() || status == reply->end() || *status != "ok") return std::optional<Session>();
    // The session's keys sit beside `status`, which the reader ignores.
    auto session = read_session(sent->body);
    if (!session) return util::err("unexpected reply: " + session.error());
    return std::optional<Session>(std::move(session).value());
}

ordered_json signin_providers() {
    auto sent = http::send(account_request(http::Method::Get, "/auth/oauth/providers", std::chrono::seconds(15)));
    if (sent) {
        auto reply = json_body(sent->body);
        if (reply) return std::move(reply).value();
    }
    ordered_json fallback = ordered_json::object();
    fallback["apple"] = false;
    fallback["google"] = false;
    fallback["passkey"] = true;
    return fallback;
}

}  // namespace account
