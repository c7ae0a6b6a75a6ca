#pragma once
// The compatibility API's requests and answers, apart from any transport: the HTTP listener and
// the relay both hand every request to Api::handle, so both get the same checks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "request.hpp"
#include "translator.hpp"

namespace compat_server {

using HeaderList = loopback::HeaderList;

struct ApiRequest {
    std::string method;
    std::string path;   // without the query
    std::string query;  // the raw query, without "?"
    HeaderList headers;
    std::string body;
    // Requests the relay carried came from the user's other devices, not from a browser on
    // this machine: their Host names the relay, so it is not checked.
    bool via_relay = false;

    std::optional<std::string> header(std::string_view name) const;
};

struct ApiReply {
    int status = 200;
    HeaderList headers;
    std::string body;
    std::string content_type = "application/json";
    // The request carried the key in its endpoint's form.
    bool keyed = false;
};

struct ApiSettings {
    std::string key;
    std::uint16_t port = 8767;
    // Listening on every address: Host may also be an IP literal with our port.
    bool lan = false;
    std::string page_origin = "orvane://localhost";
    std::string version = "0";
};

inline constexpr std::size_t kMaxBody = 128 * 1024;
inline constexpr std::size_t kMaxTexts = 50;

class Api {
public:
    Api(ApiSettings settings, Translator& translator);

    ApiReply handle(const ApiRequest& request);

    // The answer for a body over the size limit, in the form of the endpoint at `path`.
    ApiReply too_large(const ApiRequest& request) const;

    // An error the transport found (a request it could not read), in the endpoint's form.
    ApiReply refuse(const ApiRequest& request, int status, std::string message) const;

    // One JSON-RPC message (the MCP endpoint's body, or one line of the stdio transport);
    // nothing for a notification.
    std::optional<nlohmann::ordered_json> rpc(const nlohmann::json& message);

    const ApiSettings& settings() const { return settings_; }

private:
    ApiReply deepl_translate(const ApiRequest& request);
    ApiReply deepl_usage(const ApiRequest& request);
    ApiReply papago(const ApiRequest& request);
    ApiReply mcp(const ApiRequest& request);
    bool key_matches(std::string_view given) const;
    // Whether the request carries the key the way the endpoint of each form takes it.
    bool deepl_key_given(const ApiRequest& request) const;
    bool papago_key_given(const ApiRequest& request) const;
    bool mcp_key_given(const ApiRequest& request) const;

    ApiSettings settings_;
    Translator& translator_;
};

// The value of a query member, decoded; nothing when absent.
std::optional<std::string> query_value(std::string_view query, std::string_view name);

// The JSON-RPC error object.
nlohmann::ordered_json rpc_error(const nlohmann::json& id, int code, std::string message);

}  // namespace compat_server
