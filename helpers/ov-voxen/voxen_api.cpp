/*
 * Turns one request into one reply through a fixed row of checks: read problems, host and origin,
 * preflight, route, method, key and body. The first check that fails ends the request with an
 * error answer. The order matters: a preflight is answered before any route or key is looked at,
 * and a body is parsed only once the key has matched. The action then runs with a known route and,
 * for POST, a JSON object. The settings store is the one thing a request can change.
 */
#include "voxen_api.hpp"

#include <array>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "settings_check.hpp"
#include "util/hmac.hpp"
#include "util/json_guard.hpp"
#include "util/text.hpp"

namespace voxen_server {

namespace {

using json = nlohmann::ordered_json;

struct Channel {
    const char* id;
    const char* name;
};
// Routes carry pointers into this table, so it has to outlive every request.
constexpr std::array<Channel, 2> kChannels = {Channel{"whatsapp", "WhatsApp"}, Channel{"telegram", "Telegram"}};

enum class Action { Hello, Status, Link, Unlink, Settings, Chats };

// The channel is set for Link and Unlink and stays null for the other actions, so only those two
// cases may dereference it.
struct Route {
    const char* method;
    Action action;
    const Channel* channel = nullptr;
};

// A refusal: the status and text of the {"error": text} answer.
struct Refused {
    int status;
    std::string text;
};

// Returns the expected method instead of comparing it, which lets handle answer 404 for an unknown
// path and 405 for a known path with the wrong method.
std::optional<Route> route_of(const std::string& path) {
    if (path == "/v1/hello") return Route{"GET", Action::Hello};
    if (path == "/v1/status") return Route{"GET", Action::Status};
    if (path == "/v1/settings") return Route{"POST", Action::Settings};
    if (path == "/v1/chats") return Route{"GET", Action::Chats};
    for (auto [prefix, action] : {std::pair{std::string_view("/v1/link/"), Action::Link}, std::pair{std::string_view("/v1/unlink/"), Action::Unlink}}) {
        if (!path.starts_with(prefix)) continue;
        // What follows the prefix must equal an id whole: "/v1/link/telegram" gives Link with that
        // channel, while "/v1/link/telegram/" and "/v1/link/" match nothing.
        std::string_view name = std::string_view(path).substr(prefix.size());
        for (const auto& channel : kChannels) {
            if (name == channel.id) return Route{"POST", action, &channel};
        }
    }
    return std::nullopt;
}

// Accepts 1 to 128 characters. The ranges are spelled out, so the locale has no say in what counts
// as a letter.
bool is_nonce(const std::string& nonce) {
    if (nonce.empty() || nonce.size() > 128) return false;
    for (char c : nonce) {
        const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!fits) return false;
    }
    return true;
}

std::string media_type(const std::string& content_type) {
    // Parameters are cut off: "Application/JSON; charset=utf-8" ends up as "application/json".
    // Without a ';', find gives npos and substr keeps the whole text.
    std::string_view type = util::trim(std::string_view(content_type).substr(0, content_type.find(';')));
    std::string lower(type);
    // tolower is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The body as a JSON object, or why not.
std::pair<std::optional<json>, Refused> body_object(const loopback::Request& request) {
    // Tested before anything else about the body, so an oversized request gets 413 whatever its
    // type or content.
    if (request.problem_status == 413) return {std::nullopt, {413, "the body is larger than 64 KiB"}};
    if (media_type(loopback::header_value(request.headers, "Content-Type").value_or("")) != "application/json")
        return {std::nullopt, {415, "the body must be application/json"}};
    if (!util::is_valid_utf8(request.body)) return {std::nullopt, {400, "the body is not UTF-8"}};
    auto value = util::parse_untrusted_json(request.body);
    if (!value) return {std::nullopt, {400, "the body is not JSON"}};
    if (!value->is_object()) return {std::nullopt, {400, "the body must be a JSON object"}};
    // The empty Refused is a filler; handle reads it only when there is no value.
    return {std::move(value), {}};
}

loopback::Reply json_reply(int status, const json& value) {
    loopback::Reply reply;
    reply.status = status;
    reply.body = value.dump(-1, ' ', false, json::error_handler_t::replace);
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

}  // namespace

// The store is held by reference and must outlive this object.
VoxenApi::VoxenApi(std::string key, std::uint16_t port, SettingsStore& store)
    : key_(std::move(key)), served_{port, false, "orvane://localhost"}, store_(store) {}

loopback::Reply VoxenApi::handle(const loopback::Request& request) {
    // Set once the key is checked: every answer from then on is to a client of ours.
    bool keyed = false;
    // keyed is captured by reference, so an answer carries its value at the time of answering, not
    // at the time the lambda was made.
    auto answer = [&](int status, const json& value) {
        loopback::Reply reply = json_reply(status, value);
        reply.keyed = keyed;
        // Refusals get the page's headers too; without them the browser would hide the error text
        // from the page.
        if (loopback::from_page(request.headers, served_)) loopback::allow_page(reply.headers, served_);
        return reply;
    };
    auto refuse = [&](const Refused& refused) { return answer(refused.status, json{{"error", refused.text}}); };

    // A request that could not be read whole, but for a body over the limit: that one is
    // refused where its body would be read, after the checks that come before.
    if (request.problem_status != 0 && request.problem_status != 413) return refuse({request.problem_status, request.problem});
    if (auto refused = loopback::check_host_and_origin(request.headers, served_)) return refuse({refused->status, refused->text});
    // Handled ahead of the key check because browsers send preflights without the Authorization
    // header.
    if (request.method == "OPTIONS") {
        if (!loopback::from_page(request.headers, served_)) return refuse({403, "preflight only for the page's origin"});
        loopback::Reply reply;
        reply.status = 204;
        reply.content_type.clear();
        loopback::allow_page(reply.headers, served_);
        reply.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST");
        reply.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
        // In seconds: the browser may reuse this preflight answer for ten minutes.
        reply.headers.emplace_back("Access-Control-Max-Age", "600");
        return reply;
    }
    auto route = route_of(request.path);
    if (!route) return refuse({404, "not found"});
    if (request.method != route->method) return refuse({405, "method not allowed"});

    // Hello goes without a key because its answer lets a client see that the server holds the key
    // before sending it.
    if (route->action != Action::Hello) {
        std::optional<std::string> given;
        auto authorization = loopback::header_value(request.headers, "Authorization").value_or("");
        // The prefix is matched with its exact case and is 7 characters long; any other scheme
        // leaves given unset.
        if (authorization.starts_with("Bearer ")) given = authorization.substr(7);
        // Outside Chats, a key in the query is refused even when the header holds the right one.
        // For Chats the header wins if both are present.
        if (auto in_query = loopback::query_param(request.query, "key")) {
            // A key in an address ends up in logs and histories: taken only where the page shows it.
            if (route->action != Action::Chats) return refuse({401, "the key belongs in the Authorization header"});
            if (!given) given = in_query;
        }
        if (!given || given->empty() || !util::same_secret(*given, key_)) return refuse({401, "missing or wrong key"});
        keyed = true;
    }
    // Filled for each POST that gets past this step, which is why the Settings case dereferences
    // it unchecked. Link and Unlink also demand a JSON object, though they do not read it.
    std::optional<json> body;
    if (request.method == "POST") {
        auto [value, refused] = body_object(request);
        if (!value) return refuse(refused);
        body = std::move(value);
    }

    switch (route->action) {
        case Action::Hello: {
            std::string nonce = loopback::query_param(request.query, "nonce").value_or("");
            if (!is_nonce(nonce)) return refuse({400, "nonce: letters, digits, - or _, at most 128"});
            return answer(200, json{{"hmac", util::hmac_sha256_hex(key_, nonce)}});
        }
        case Action::Status:
            return answer(200, json{{"settings", store_.get()}, {"count", 0}});
        case Action::Link:
            return refuse({503, std::string("no network: ") + route->channel->name + " cannot be linked from this computer"});
        case Action::Unlink:
            return answer(200, json::object());
        case Action::Settings: {
            // The check comes before the store, so a 400 leaves the stored settings as they were.
            if (auto fault = settings_fault(*body)) return refuse({400, *fault});
            // The store's error text is dropped, and the client gets only a general message.
            if (auto failed = store_.put(*body)) return refuse({500, "the request could not be served"});
            return answer(200, json::object());
        }
        case Action::Chats:
            return answer(200, json{{"chats", json::array()}});
    }
    // Each case above returns, so this line serves only a value outside the enum.
    return refuse({500, "the request could not be served"});
}

}  // namespace voxen_server
